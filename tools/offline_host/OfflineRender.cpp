#include "OfflineRender.h"
#include "HostedPlugin.h"

#include <chrono>
#include <cmath>

namespace offlinehost
{
RenderResult renderThroughPlugin (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                  double sampleRate, int blockSize,
                                  const std::function<void (const juce::AudioBuffer<float>& block, int count)>& blockRendered,
                                  const std::function<void (double)>& progress)
{
    RenderResult result;
    const auto numSamples = input.getNumSamples();
    const auto fileChannels = input.getNumChannels();
    const auto workChannels = juce::jmax (fileChannels, plugin.getTotalNumInputChannels(),
                                          plugin.getTotalNumOutputChannels());

    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);
    pumpMessageLoop (20); // let an asynchronous latency change arrive
    result.latencySamples = plugin.getLatencySamples();

    juce::AudioBuffer<float> block (workChannels, blockSize);
    juce::MidiBuffer midi;

    using Clock = std::chrono::steady_clock;
    Clock::duration busy {};

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, numSamples - start);
        block.setSize (workChannels, count, false, false, true);
        block.clear();

        for (int ch = 0; ch < fileChannels; ++ch)
            block.copyFrom (ch, 0, input, ch, start, count);

        const auto before = Clock::now();
        plugin.processBlock (block, midi);
        busy += Clock::now() - before;
        midi.clear();

        for (int ch = 0; ch < fileChannels; ++ch)
        {
            const auto* samples = block.getReadPointer (ch);
            for (int i = 0; i < count; ++i)
                if (! std::isfinite (samples[i]))
                    result.nonFiniteOutput = true;
        }

        blockRendered (block, count);

        if (progress)
            progress ((double) (start + count) / numSamples);
    }

    plugin.releaseResources();
    result.processingSeconds = std::chrono::duration<double> (busy).count();
    return result;
}
} // namespace offlinehost
