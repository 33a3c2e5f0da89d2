#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// One row of the editor's dark popup menus (the title menu and the preset menu): a near-black
// fill for the ticked row and a slightly darker one for the highlighted row, every text in the
// palette's text colour, no tick mark and no icon. The sub-menu arrow is sized from the given
// look-and-feel's popup-menu font. An empty shortcut text draws nothing.
void drawDarkPopupMenuItem (juce::LookAndFeel& lookAndFeel, juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText);
