#pragma once
#include <juce_graphics/juce_graphics.h>

// One label of a meter's dB scale: the signed text of the value, left aligned, vertically centred
// on a tick at y, starting 10 pixels right of the scale's origin x. The font is the one set on g.
void drawDbScaleLabel (juce::Graphics& g, float x, float y, float value);
