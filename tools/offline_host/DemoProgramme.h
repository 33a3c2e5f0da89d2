#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

namespace offlinehost
{
// A deterministic stereo programme that exercises a loudness processor: speech-like pink-noise
// phrases, a chord bed that swells, loud passages with drum-like hits, quiet stretches and pauses.
juce::AudioBuffer<float> generateDemoProgramme (double sampleRate, double seconds);
} // namespace offlinehost
