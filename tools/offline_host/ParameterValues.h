#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace offlinehost
{
// Reads a value typed for a hosted parameter: a finite number in the parameter's own units inside
// its range or, for a switch or a choice, one of the texts it shows (in any case) or the position
// of one among them. Gives the normalised value to set, or nothing and an error naming the
// parameter and what it takes.
std::optional<float> readParameterValue (const juce::AudioProcessorParameter& parameter, const juce::String& text,
                                         juce::String& error);
} // namespace offlinehost
