#pragma once
#include <juce_graphics/juce_graphics.h>
#include "BinaryData.h"

// The one typeface that all editor text uses, made from the embedded font file on first use.
// Internal linkage on purpose: each source file keeps its own copy of the static typeface.
// This is the only place that builds fonts from the typeface, so a framework change in how
// fonts are constructed (font options) is made here alone.
static inline juce::Font getCustomFont()
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoRegular_ttf,
                                                 static_cast<size_t> (BinaryData::RobotoRegular_ttfSize));
    return juce::Font (typeface);
}

// The width of a text in a font, rounded up to a whole pixel.
static inline int getTextWidthRoundedUp (const juce::Font& font, const juce::String& text)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}
