#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

// Levels in dB of the first numSamples samples of one channel, floored at -100 dB.
float measurePeakDb (const juce::AudioBuffer<float>& samples, int channel, int numSamples);
float measureRmsDb (const juce::AudioBuffer<float>& samples, int channel, int numSamples);

// Meter ballistics: a higher level shows at once; a lower one starts a linear fall over the
// smoother's ramp length, unless it is already the fall's target.
void applyLevelBallistics (juce::SmoothedValue<float>& displayed, float levelDb);
