/*
 * Replaces three popup-menu hooks of LookAndFeel_V4 so that the preset menu paints a flat
 * background in boxBackgroundColour, hands every row to the shared drawDarkPopupMenuItem helper,
 * and gives every row one fixed size.
 */
#include "presets/PresetManagerLookAndFeel.h"
#include "editor/DarkPopupMenuItem.h"
#include "editor/Palette.h"

void PresetManagerLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (boxBackgroundColour);
    g.fillRect (0, 0, width, height);
}

// The icon and textColourToUse arguments are dropped, so an item's own icon or colour never shows;
// the helper decides every row's look.
void PresetManagerLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                  bool hasSubMenu, const juce::String& text, const juce::String&,
                                                  const juce::Drawable*, const juce::Colour*)
{
    // The preset menu's rows carry no shortcut text.
    drawDarkPopupMenuItem (*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, {});
}

// Text and the separator flag are ignored, so every row, separators included, reports 245 by 25
// and the menu's width does not follow the names.
void PresetManagerLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int,
                                                          int& idealWidth, int& idealHeight)
{
    idealWidth = itemWidth;
    idealHeight = itemHeight;
}
