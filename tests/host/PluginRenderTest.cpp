#include "offline_host/OfflineRender.h"

#include <gtest/gtest.h>

#include <limits>

using offlinehost::PluginRender;

namespace
{
// Halves what it is given and notes the length of every block.
class HalvingProcessor : public juce::AudioProcessor
{
public:
    HalvingProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo())
                              .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        blockLengths.push_back (buffer.getNumSamples());
        buffer.applyGain (0.5f);
    }

    const juce::String getName() const override { return "halving"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override { ++released; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    std::vector<int> blockLengths;
    int released = 0;
};

juce::AudioBuffer<float> ramp (int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        audio.setSample (0, i, (float) i);
        audio.setSample (1, i, (float) -i);
    }
    return audio;
}

// Hands source to the render in pieces of the given lengths, over and over.
void addInPieces (PluginRender& render, const juce::AudioBuffer<float>& source, std::initializer_list<int> lengths)
{
    juce::AudioBuffer<float> piece (2, 100000);
    for (int start = 0; start < source.getNumSamples();)
        for (auto length : lengths)
        {
            const auto n = std::min (length, source.getNumSamples() - start);
            for (int ch = 0; ch < 2; ++ch)
                piece.copyFrom (ch, 0, source, ch, start, n);
            render.add (piece, n);
            start += n;
        }
}
} // namespace

// The input reaches the render in chunks read from disk; the plug-in must see the same blocks as
// for the whole input at once: the block size throughout, the rest in the last one.
TEST (PluginRender, CutsInputArrivingInPiecesIntoTheSameBlocks)
{
    const auto input = ramp (10000);
    HalvingProcessor plugin;
    std::vector<float> left, right;
    PluginRender render (plugin, 2, 48000.0, 512, input.getNumSamples(),
                         [&] (const juce::AudioBuffer<float>& block, int count)
                         {
                             left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + count);
                             right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + count);
                             return true;
                         });
    addInPieces (render, input, { 1, 511, 4096, 3, 777 });
    const auto result = render.finish();

    std::vector<int> expected (19, 512);
    expected.push_back (10000 - 19 * 512);
    EXPECT_EQ (plugin.blockLengths, expected);
    ASSERT_EQ (left.size(), (size_t) 10000);
    for (int i = 0; i < 10000; i += 37)
        ASSERT_TRUE (left[(size_t) i] == 0.5f * (float) i && right[(size_t) i] == -0.5f * (float) i) << i;
    EXPECT_EQ (plugin.released, 1);
    EXPECT_FALSE (result.firstNonFinite.has_value());
}

// An output that holds a NaN or an infinity stops the render at that block, which is not handed
// on; the first bad sample is the earliest frame's, whatever channel a later one is in.
TEST (PluginRender, StopsAtTheFirstNonFiniteOutputAndSaysWhereItIs)
{
    auto input = ramp (10000);
    input.setSample (1, 1500, std::numeric_limits<float>::quiet_NaN());
    input.setSample (0, 1501, std::numeric_limits<float>::infinity());
    HalvingProcessor plugin;
    int handedOn = 0;
    PluginRender render (plugin, 2, 48000.0, 512, input.getNumSamples(),
                         [&] (const juce::AudioBuffer<float>&, int) { return ++handedOn > 0; });
    addInPieces (render, input, { 700 });
    EXPECT_TRUE (render.stopped());
    const auto result = render.finish();

    ASSERT_TRUE (result.firstNonFinite.has_value());
    EXPECT_EQ (result.firstNonFinite->frame, 1500);
    EXPECT_EQ (result.firstNonFinite->channel, 1);
    EXPECT_EQ (handedOn, 2);
    EXPECT_EQ (plugin.blockLengths.size(), (size_t) 3);
    EXPECT_EQ (offlinehost::describeNonFiniteSample (*result.firstNonFinite, 2, 48000.0),
               "NaN at 0.031 s (frame 1500), right channel");
}

// Once the output cannot be kept (a write failed), the render stops at that block: the plug-in
// processes nothing more, the last short block included, and the stop is seen from outside.
TEST (PluginRender, StopsAtTheFirstBlockTheOutputRefuses)
{
    HalvingProcessor plugin;
    int offered = 0;
    PluginRender render (plugin, 2, 48000.0, 512, 10000,
                         [&] (const juce::AudioBuffer<float>&, int) { return ++offered < 3; });
    const auto input = ramp (10000);
    addInPieces (render, input, { 1000 });
    EXPECT_TRUE (render.stopped());
    render.finish();

    EXPECT_EQ (offered, 3);
    EXPECT_EQ (plugin.blockLengths.size(), (size_t) 3);
    EXPECT_EQ (plugin.released, 1);
}

// A mono file goes through a stereo plug-in with its one channel on both inputs (a plug-in whose
// engine runs on two channels may pass a mono layout through); the output taken is the first.
TEST (PluginRender, FeedsAMonoInputToBothInputsOfAStereoPlugin)
{
    const auto stereo = ramp (3000);
    juce::AudioBuffer<float> mono (1, 3000);
    mono.copyFrom (0, 0, stereo, 0, 0, 3000);
    HalvingProcessor plugin;
    std::vector<float> left, right;
    PluginRender render (plugin, 1, 48000.0, 512, mono.getNumSamples(),
                         [&] (const juce::AudioBuffer<float>& block, int count)
                         {
                             left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + count);
                             right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + count);
                             return true;
                         });
    render.add (mono, 3000);
    render.finish();

    ASSERT_EQ (left.size(), (size_t) 3000);
    EXPECT_EQ (right, left);
    for (int i = 0; i < 3000; i += 37)
        ASSERT_EQ (left[(size_t) i], 0.5f * (float) i) << i;
}
