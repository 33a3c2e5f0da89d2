#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

// A parameter's current value in its own range, snapped to a legal value; 0 when the tree
// has no parameter of that ID.
inline float readPlainParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    if (auto* parameter = tree.getParameter (parameterID))
        return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
    return 0.0f;
}
