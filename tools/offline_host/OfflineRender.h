#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

namespace offlinehost
{
// A NaN or infinite sample in the plug-in's output: the frame counted from the output's start, and
// the file's channel it falls in.
struct NonFiniteSample
{
    juce::int64 frame = 0;
    int channel = 0;
    float value = 0.0f;
};

struct RenderResult
{
    int latencySamples = 0;
    double processingSeconds = 0.0;  // wall time spent inside processBlock

    // The first non-finite sample of the output, where the render stopped; the block that holds it
    // was not handed on.
    std::optional<NonFiniteSample> firstNonFinite;
};

// "NaN at 0.021 s (frame 1000), left channel", for a file of the given channels.
juce::String describeNonFiniteSample (const NonFiniteSample& sample, int channels, double sampleRate);

// Runs the input through the plug-in in blocks of a fixed size, the last one shorter, however
// the input arrives: pieces of any length are cut into the same blocks as the whole would be.
// blockRendered receives each processed block in order with its length: the output, not
// shifted by the latency, is the first `channels` channels of the blocks one after another.
// When it returns false (the output cannot be kept) the render stops there. A block whose output
// holds a NaN or infinite sample is not handed on, and the render stops there too: such an output
// is no render of the programme.
//
// A mono input is fed to every input of the plug-in, and its output is the plug-in's first
// (left) output. This plug-in treats its two channels alike, so the same signal on both comes
// out the same on both, bit for bit: the left channel is the processed signal exactly, where a
// mix of the two could only add rounding (and a limiter's ceiling holds on it as on each side).
class PluginRender
{
public:
    using BlockRendered = std::function<bool (const juce::AudioBuffer<float>& block, int count)>;
    using Progress = std::function<void (double fraction)>;

    // Prepares the plug-in at the file's rate for the given length of input.
    PluginRender (juce::AudioProcessor& plugin, int channels, double sampleRate, int blockSize,
                  juce::int64 totalFrames, BlockRendered blockRendered, Progress progress = {});

    // The next frames [0, count) of the input's channels; renders every block they complete.
    // On one thread at a time.
    void add (const juce::AudioBuffer<float>& input, int count);

    // True once blockRendered has refused a block or the output went bad; what follows is
    // ignored. Any thread.
    bool stopped() const { return stoppedEarly; }

    // Renders what is left of the input and releases the plug-in.
    RenderResult finish();

private:
    void renderBlock();
    std::optional<NonFiniteSample> findNonFinite (int count) const;

    juce::AudioProcessor& plugin;
    const int channels;
    const int blockSize;
    const juce::int64 totalFrames;
    const BlockRendered blockRendered;
    const Progress progress;

    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int filled = 0;               // input frames waiting in block
    juce::int64 rendered = 0;
    std::atomic<bool> stoppedEarly { false };
    RenderResult result;
};
} // namespace offlinehost
