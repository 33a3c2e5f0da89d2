#pragma once
#include <juce_graphics/juce_graphics.h>

// The editor's fixed colours. Every component names one of these instead of a literal;
// none of them changes at run time.
inline const juce::Colour accentColour { 0xfa3682d9 };
inline const juce::Colour textColour { 0xffb9b9be };
inline const juce::Colour panelGreyColour { 0xff424242 };
inline const juce::Colour nearBlackColour { 0xff13161a };
inline const juce::Colour boxBackgroundColour { 0xff2d2d2d };
inline const juce::Colour outlineColour { 0xff51575e };
inline const juce::Colour warningAmberColour { 0xfffcb83f };
inline const juce::Colour overRedColour { 0xffff0000 };
inline const juce::Colour pauseLampColour { 0xaaa4996e };
inline const juce::Colour bypassVeilColour { 0x7851575e };
inline const juce::Colour hoverWashColour { 0x506b6b6b };
inline const juce::Colour inactiveThumbColour { 0xe1868686 };
