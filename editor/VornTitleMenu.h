#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/VornLookAndFeel.h"

// The product title at the left of the header. A click anywhere on it opens a drop-down whose
// only entry is "About"; the combo box itself draws nothing, so the title, its chevron and the
// hover wash are what the user sees.
class VornTitleMenu : public juce::Component
{
public:
    static constexpr int aboutItemId = 1;

    VornTitleMenu();
    ~VornTitleMenu() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // Clears the list without notification, adds "About" and selects nothing (the listener
    // hears of that asynchronously, with id 0).
    void rebuildItemList();

    juce::ComboBox comboBox;

private:
    VornLookAndFeel lookAndFeel;

public:
    bool mouseOver = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornTitleMenu)
};
