/*
 * Cuts the input, however it arrives, into blocks of a fixed size and runs each block through the
 * hosted plug-in. add fills the block and calls renderBlock each time it is full. finish renders
 * the shorter remainder and releases the plug-in. renderBlock fills the plug-in's extra channels,
 * times processBlock and scans the output for non-finite samples. A non-finite sample, or a block
 * that blockRendered refuses, sets stoppedEarly, and after that add and finish render nothing
 * more.
 */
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

// block gets the most channels of the file, the plug-in's inputs and its outputs, so processBlock
// can use every channel it has.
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
    for (int done = 0; done < count && ! stoppedEarly;)
    {
        // For example, with blockSize 512, filled 500 and count 100, n is 12 and the block
        // renders; the next pass copies the other 88.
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
    if (filled > 0 && ! stoppedEarly)
        renderBlock();

    plugin.releaseResources();
    return result;
}

void PluginRender::renderBlock()
{
    // The length is read before filled is reset, so a short last block is processed at its own
    // length.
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

    // Only one block's result is ever kept here, because once it is set the render stops.
    result.firstNonFinite = findNonFinite (count);
    if (result.firstNonFinite || ! blockRendered (block, count))
        stoppedEarly = true;

    // rendered goes up only after findNonFinite, which reads it as the frame where this block
    // starts.
    rendered += count;
    if (progress && totalFrames > 0)
        progress ((double) rendered / (double) totalFrames);

    // Back to full size with avoidReallocating set, so the next blocks fill the same memory.
    block.setSize (block.getNumChannels(), blockSize, true, false, true);
}

// Frame by frame, so that of two bad samples the earlier one is found whatever its channel.
std::optional<NonFiniteSample> PluginRender::findNonFinite (int count) const
{
    for (int i = 0; i < count; ++i)
        for (int ch = 0; ch < channels; ++ch)
            if (const auto value = block.getSample (ch, i); ! std::isfinite (value))
                return NonFiniteSample { rendered + i, ch, value };
    return std::nullopt;
}

juce::String describeNonFiniteSample (const NonFiniteSample& sample, int channels, double sampleRate)
{
    const auto value = std::isnan (sample.value) ? "NaN" : sample.value > 0.0f ? "+inf" : "-inf";
    const auto channel = channels == 1 ? juce::String ("mono channel")
                         : channels == 2 ? juce::String (sample.channel == 0 ? "left channel" : "right channel")
                                         : "channel " + juce::String (sample.channel + 1);
    return juce::String (value) + " at " + juce::String ((double) sample.frame / sampleRate, 3) + " s (frame "
           + juce::String (sample.frame) + "), " + channel;
}
} // namespace offlinehost
