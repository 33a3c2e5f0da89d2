#include "OfflineRender.h"
#include "HostedPlugin.h"

#include <chrono>
#include <cmath>

namespace offlinehost
{
namespace
{
using Clock = std::chrono::steady_clock;
}

PluginRender::PluginRender (juce::AudioProcessor& pluginToRun, int channelCount, double sampleRate, int size,
                            juce::int64 frames, BlockRendered onBlockRendered, Progress onProgress)
    : plugin (pluginToRun), channels (channelCount), blockSize (size), totalFrames (frames),
      blockRendered (std::move (onBlockRendered)), progress (std::move (onProgress)),
      block (juce::jmax (channelCount, pluginToRun.getTotalNumInputChannels(), pluginToRun.getTotalNumOutputChannels()),
             size)
{
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);
    pumpMessageLoop (20); // let an asynchronous latency change arrive
    result.latencySamples = plugin.getLatencySamples();
    block.clear();
}

void PluginRender::add (const juce::AudioBuffer<float>& input, int count)
{
    for (int done = 0; done < count && ! refused;)
    {
        const auto n = juce::jmin (count - done, blockSize - filled);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, filled, input, ch, done, n);
        filled += n;
        done += n;

        if (filled == blockSize)
            renderBlock();
    }
}

RenderResult PluginRender::finish()
{
    if (filled > 0 && ! refused)
        renderBlock();

    plugin.releaseResources();
    return result;
}

void PluginRender::renderBlock()
{
    const auto count = filled;
    filled = 0;

    // A mono file's one channel goes to every input of the plug-in; any other channel past the
    // file's carries silence.
    block.setSize (block.getNumChannels(), count, true, false, true);
    for (int ch = channels; ch < block.getNumChannels(); ++ch)
    {
        if (channels == 1)
            block.copyFrom (ch, 0, block, 0, 0, count);
        else
            block.clear (ch, 0, count);
    }

    const auto before = Clock::now();
    plugin.processBlock (block, midi);
    result.processingSeconds += std::chrono::duration<double> (Clock::now() - before).count();
    midi.clear();

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* samples = block.getReadPointer (ch);
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (samples[i]))
                result.nonFiniteOutput = true;
    }

    if (! blockRendered (block, count))
        refused = true;

    rendered += count;
    if (progress && totalFrames > 0)
        progress ((double) rendered / (double) totalFrames);

    block.setSize (block.getNumChannels(), blockSize, true, false, true);
}
} // namespace offlinehost
