#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

namespace offlinehost
{
struct LoudnessFigures
{
    double integratedLufs = -HUGE_VAL; // -inf when everything is gated out (silence)
    double truePeakDbtp = -HUGE_VAL;
};

// Integrated loudness and true peak of a whole buffer, measured with libebur128.
LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);

// "-23.0 LUFS" / "-inf" style text for a figure that may be infinite.
juce::String formatDecibels (double value, const char* unit);
} // namespace offlinehost
