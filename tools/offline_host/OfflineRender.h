#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace offlinehost
{
struct RenderResult
{
    int latencySamples = 0;
    double processingSeconds = 0.0;  // wall time spent inside processBlock
    bool nonFiniteOutput = false;    // true when any output sample was NaN or infinite
};

// Prepares the plug-in at the file's rate and runs the input through it in fixed-size blocks
// (the last one shorter). blockRendered receives each processed block in order with its
// length: the output, not shifted by the latency, is the first input.getNumChannels()
// channels of the blocks one after another. The progress callback receives the fraction done.
RenderResult renderThroughPlugin (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                  double sampleRate, int blockSize,
                                  const std::function<void (const juce::AudioBuffer<float>& block, int count)>& blockRendered,
                                  const std::function<void (double)>& progress = {});
} // namespace offlinehost
