#pragma once
#include <juce_core/juce_core.h>

// The text of a dB scale label: "+" before positive values, two blanks before 0 so that its digit
// lines up with the others, negative values as they are ("-60", "  0", "+10").
juce::String makeSignedDbText (float value);
