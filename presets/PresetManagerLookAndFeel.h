/*
 * Declares the look-and-feel that the preset bar gives its popup menu, with the fixed row size
 * that getIdealPopupMenuItemSize reports.
 */
#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// Draws the preset bar's menu: dark background, wide uniform rows, grey text for every row.
class PresetManagerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Width of every menu row in pixels, separators and sub-menu rows included; rows never grow to
    // fit their text.
    static constexpr int itemWidth = 245;
    static constexpr int itemHeight = 25;

    // Fills the whole area with one colour and draws no border.
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColourToUse) override;

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
};
