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
// (the last one shorter) into output, which takes the input's length and channels (not
// shifted by the latency). The progress callback receives the fraction done; blockDone,
// called on the rendering thread after each block, the end of the samples handed to the
// plug-in so far, which are also the output samples that are final.
RenderResult renderThroughPlugin (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                  double sampleRate, int blockSize, juce::AudioBuffer<float>& output,
                                  const std::function<void (double)>& progress = {},
                                  const std::function<void (int)>& blockDone = {});
} // namespace offlinehost
