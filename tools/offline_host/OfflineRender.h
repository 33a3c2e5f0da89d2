#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace offlinehost
{
struct RenderResult
{
    juce::AudioBuffer<float> output; // same length and channels as the input, not shifted by the latency
    int latencySamples = 0;
    double processingSeconds = 0.0;  // wall time spent inside processBlock
    bool nonFiniteOutput = false;    // true when any output sample was NaN or infinite
};

// Prepares the plug-in at the file's rate and runs the input through it in fixed-size blocks
// (the last one shorter). The progress callback receives the fraction done.
RenderResult renderThroughPlugin (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                  double sampleRate, int blockSize,
                                  const std::function<void (double)>& progress = {});
} // namespace offlinehost
