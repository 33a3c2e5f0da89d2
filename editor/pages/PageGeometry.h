#pragma once
#include <juce_graphics/juce_graphics.h>

// Arithmetic shared by the page layouts.
namespace page_geometry
{
// A proportion of a page length: the single-precision product truncated toward zero.
inline int scaled (float factor, int value) { return (int) (factor * (float) value); }

// A rectangle whose width or height may have been computed negative: it is kept at 0 instead.
inline juce::Rectangle<int> rect (int x, int y, int w, int h)
{
    return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
}
} // namespace page_geometry
