#pragma once
#include <juce_graphics/juce_graphics.h>

// Loudness colouring against the LUFS target: grey well below it, amber within 1 LU below it,
// red once it is reached.
juce::Colour warningColour (float value, float target);

// The held variant: amber from 1 LU below the target up to 0.2 LU above it, and above that
// red only once the held value has stayed over the target for `limit` ticks.
juce::Colour warningColourWithCount (float value, float target, int count, int limit);
