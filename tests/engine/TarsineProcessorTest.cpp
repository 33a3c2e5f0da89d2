/*
 * Tests the wrapper that feeds host audio blocks to the engine core. makeEngine builds a heap
 * engine and prepares it at 48 kHz stereo. programme makes a fixed two-tone stereo signal, and
 * process and processInBlocks hand the engine whole buffers or slices of them. sameSamples
 * compares buffers bit for bit. The cases cover behaviour before and after prepare, meter and gate
 * index bounds, channel counts other than two, independence from how blocks are sliced, how NaN,
 * infinite, huge and subnormal samples reach the core, and the loudness and gate values the engine
 * publishes.
 */
#include "engine/TarsineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// The engine holds the core's state record (tens of kilobytes), so it lives on the heap.
std::unique_ptr<TarsineProcessor> makeEngine(int maximumBlockSize = 512)
{
    auto engine = std::make_unique<TarsineProcessor>();
    // A size of zero or less skips prepare and leaves the engine unprepared, as the first and last
    // tests need.
    if (maximumBlockSize > 0)
        engine->prepare({ 48000.0, static_cast<juce::uint32>(maximumBlockSize), 2 });
    return engine;
}

juce::AudioBuffer<float> programme(int channels, int samples, int offset = 0)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            const double n = i + offset;
            buffer.setSample(c, i,
                             static_cast<float>(0.4 * std::sin(2.0 * pi * (220.0 + 110.0 * c) * n / 48000.0)
                                                + 0.1 * std::sin(2.0 * pi * 3100.0 * n / 48000.0)));
        }
    return buffer;
}

void process(TarsineProcessor& engine, juce::AudioBuffer<float>& buffer, int start, int length)
{
    juce::dsp::AudioBlock<float> block(buffer);
    // The sub-block covers samples start to start + length of every channel. The processor
    // overwrites those samples with its output.
    engine.processStereoBlock(block.getSubBlock(static_cast<size_t>(start), static_cast<size_t>(length)));
}

void processInBlocks(TarsineProcessor& engine, juce::AudioBuffer<float>& buffer, int blockSize)
{
    // The last slice takes whatever is left. For example, 20000 samples in slices of 333 give 60
    // full slices (19980 samples) and then one of 20.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        process(engine, buffer, start, std::min(blockSize, buffer.getNumSamples() - start));
}

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers of different shape never match.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

TEST(TarsineProcessor, BeforePrepareBlocksPassAndMetersReadZero)
{
    auto engine = makeEngine(0);
    auto buffer = programme(2, 256);
    const auto original = buffer;
    process(*engine, buffer, 0, 256);
    EXPECT_TRUE(sameSamples(buffer, original));
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(engine->getGainReductionDb(m), 0.0f);
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(engine->getGateState(g), 0);
}

// Before any block every meter reads -41. After one block each reading lies in (-41, 0], and a
// later prepare with another block size must not reset them.
TEST(TarsineProcessor, AfterPrepareMetersReadMinus41UntilTheFirstBlock)
{
    auto engine = makeEngine();
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(engine->getGainReductionDb(m), -41.0f);

    auto buffer = programme(2, 512);
    process(*engine, buffer, 0, 512);
    float readings[6];
    for (int m = 0; m < 6; ++m)
    {
        readings[m] = engine->getGainReductionDb(m);
        EXPECT_LE(readings[m], 0.0f);
        EXPECT_GT(readings[m], -41.0f);
    }

    engine->prepare({ 48000.0, 1024, 2 });
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(engine->getGainReductionDb(m), readings[m]) << "a later prepare keeps the reading";
}

// Gain-reduction indices outside 0 to 5 read 0. Gate indices 1 to 4, and 5, read 0 even after a
// processed block.
TEST(TarsineProcessor, OutOfRangeIndicesReadZero)
{
    auto engine = makeEngine();
    auto buffer = programme(2, 512);
    process(*engine, buffer, 0, 512);
    EXPECT_EQ(engine->getGainReductionDb(6), 0.0f);
    EXPECT_EQ(engine->getGainReductionDb(-1), 0.0f);
    for (int g = 1; g < 5; ++g)
        EXPECT_EQ(engine->getGateState(g), 0);
    EXPECT_EQ(engine->getGateState(5), 0);
}

TEST(TarsineProcessor, BlocksOfOtherChannelCountsAreLeftAlone)
{
    auto engine = makeEngine();
    auto warmUp = programme(2, 512);
    process(*engine, warmUp, 0, 512);
    const float meter = engine->getGainReductionDb(0);
    const float momentary = engine->getMomentaryLoudness();

    // Mono and three-channel blocks must come back untouched and must leave both the meter and the
    // momentary loudness as they were after the stereo warm-up.
    for (int channels : { 1, 3 })
    {
        auto buffer = programme(channels, 512);
        const auto original = buffer;
        process(*engine, buffer, 0, 512);
        EXPECT_TRUE(sameSamples(buffer, original)) << channels;
    }
    EXPECT_EQ(engine->getGainReductionDb(0), meter);
    EXPECT_EQ(engine->getMomentaryLoudness(), momentary);
}

TEST(TarsineProcessor, ProcessesTheBlockInPlace)
{
    auto engine = makeEngine();
    auto buffer = programme(2, 48000);
    const auto original = buffer;
    processInBlocks(*engine, buffer, 512);
    EXPECT_FALSE(sameSamples(buffer, original));
    // The peak of channel 0 over the second half second (samples 24000 to 47999) must stay above
    // 0.01, so the engine is not simply muting.
    EXPECT_GT(buffer.getMagnitude(0, 24000, 24000), 0.01f);
}

// The block size is only a matter of how the host slices the audio.
TEST(TarsineProcessor, OutputDoesNotDependOnTheBlockSizes)
{
    auto reference = makeEngine(512);
    auto expected = programme(2, 20000);
    processInBlocks(*reference, expected, 512);

    // Slices of 1 sample exercise per-sample calls. 333 does not divide 20000, so the last slice
    // is short.
    for (int blockSize : { 1, 64, 100, 333 })
    {
        auto engine = makeEngine(512);
        auto buffer = programme(2, 20000);
        processInBlocks(*engine, buffer, blockSize);
        EXPECT_TRUE(sameSamples(buffer, expected)) << blockSize;
    }
}

TEST(TarsineProcessor, BlockLongerThanPreparedIsProcessedInPieces)
{
    auto reference = makeEngine(256);
    auto expected = programme(2, 5000);
    processInBlocks(*reference, expected, 256);

    auto engine = makeEngine(256);
    auto buffer = programme(2, 5000);
    // 5000 samples against a prepared size of 256 is 19 full pieces of 256 plus one of 136, which
    // must match the reference sliced at 256.
    process(*engine, buffer, 0, 5000);
    EXPECT_TRUE(sameSamples(buffer, expected));
    EXPECT_LE(engine->getGainReductionDb(0), 0.0f);
}

TEST(TarsineProcessor, ZeroLengthBlockRunsNoStep)
{
    auto engine = makeEngine();
    auto buffer = programme(2, 512);
    process(*engine, buffer, 0, 512);
    const auto counter = engine->state.sampleCounter;
    const float reading = engine->getGainReductionDb(3);
    process(*engine, buffer, 0, 0);
    // A zero-length block must not advance the core's sample counter or change any meter.
    EXPECT_EQ(engine->state.sampleCounter, counter);
    EXPECT_EQ(engine->getGainReductionDb(3), reading);
}

// A NaN or infinity in the input acts as silence and leaves later output intact.
TEST(TarsineProcessor, NonFiniteInputSamplesCountAsSilence)
{
    auto withZeros = makeEngine();
    auto expected = programme(2, 8192);
    auto withBadValues = makeEngine();
    auto buffer = programme(2, 8192);
    // i % 2 alternates the channel, so the bad samples fall at left 10, right 500, left 501 and
    // right 4000.
    const int bad[] = { 10, 500, 501, 4000 };
    const float values[] = { NAN, INFINITY, -INFINITY, NAN };
    for (int i = 0; i < 4; ++i)
    {
        expected.setSample(i % 2, bad[i], 0.0f);
        buffer.setSample(i % 2, bad[i], values[i]);
    }
    // The engine given zeros is the reference. The one given NaN and infinities must match it bit
    // for bit and stay finite throughout.
    processInBlocks(*withZeros, expected, 512);
    processInBlocks(*withBadValues, buffer, 512);
    EXPECT_TRUE(sameSamples(buffer, expected));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
}

// What the core is handed for each kind of sample: NaN and infinities as +0, anything beyond
// +-4 as +-4, everything else (both zeros, subnormals, the bounds themselves) exactly, except that
// a subnormal reads as a zero of its sign while denormals are flushed, as they are around the
// engine in the plug-in. The samples sit at every position of a block of 39, so the
// four-at-a-time form and the tail both see each.
TEST(TarsineProcessor, EverySampleReachesTheCoreBoundedAtPlusMinus4)
{
    struct Case
    {
        float input;
        double expected;
        // What the core must see for this input when denormals are being flushed.
        double expectedWhileFlushing;
    };
    const float largest = std::numeric_limits<float>::max();
    // Three times the smallest subnormal is still subnormal, so it tests the flushing path.
    const float tiny = std::numeric_limits<float>::denorm_min() * 3.0f;
    const double tinyWidened = static_cast<double>(tiny);
    // The largest float below 4 must pass through unbounded.
    const float belowFour = std::nextafter(4.0f, 0.0f);
    const Case cases[] = {
        { NAN, 0.0, 0.0 }, { -NAN, 0.0, 0.0 }, { INFINITY, 0.0, 0.0 }, { -INFINITY, 0.0, 0.0 },
        { largest, 4.0, 4.0 }, { -largest, -4.0, -4.0 }, { 0.0f, 0.0, 0.0 }, { -0.0f, -0.0, -0.0 },
        { tiny, tinyWidened, 0.0 }, { -tiny, -tinyWidened, -0.0 }, { 4.0f, 4.0, 4.0 }, { -4.0f, -4.0, -4.0 },
        { std::nextafter(4.0f, 5.0f), 4.0, 4.0 }, { std::nextafter(-4.0f, -5.0f), -4.0, -4.0 },
        { belowFour, static_cast<double>(belowFour), static_cast<double>(belowFour) },
        { 0.3f, static_cast<double>(0.3f), static_cast<double>(0.3f) },
    };
    // 39 = 9 × 4 + 3, so each block has both full groups of four and a tail. Shifting by 0 to 38
    // moves every one of the 16 cases through every position.
    constexpr int length = 39;
    for (const bool flushing : { false, true })
    {
        // Only the second pass flushes denormals. The guard lives to the end of the loop body, so
        // it covers all the processing in that pass, and in the first pass it is just a null
        // pointer.
        const auto flush = flushing ? std::make_unique<juce::ScopedNoDenormals>() : nullptr;
        auto engine = makeEngine(64);
        juce::AudioBuffer<float> buffer(2, length);
        const auto expectedAt = [&](int index)
        {
            const Case& c = cases[static_cast<size_t>(index) % std::size(cases)];
            return flushing ? c.expectedWhileFlushing : c.expected;
        };
        for (int shift = 0; shift < length; ++shift)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    buffer.setSample(c, i, cases[static_cast<size_t>(i + shift + c) % std::size(cases)].input);
            process(*engine, buffer, 0, length);
            for (int i = 0; i < length; ++i)
            {
                // Reads the core's block input arrays after processing, which show exactly what
                // the wrapper handed to the core.
                const double left = engine->state.block.inputL[i];
                const double right = engine->state.block.inputR[i];
                const double expectedLeft = expectedAt(i + shift);
                const double expectedRight = expectedAt(i + shift + 1);
                // The bit comparison tells -0.0 from +0.0, so it checks that -0 keeps its sign
                // while -NaN turns into +0.
                ASSERT_EQ(std::memcmp(&left, &expectedLeft, sizeof(double)), 0)
                    << "sample " << i << ": " << left << (flushing ? ", flushing" : "");
                ASSERT_EQ(std::memcmp(&right, &expectedRight, sizeof(double)), 0)
                    << "sample " << i << ": " << right << (flushing ? ", flushing" : "");
            }
        }
    }
}

TEST(TarsineProcessor, PublishesGateAndLoudnessValuesOfTheCore)
{
    auto engine = makeEngine();
    juce::AudioBuffer<float> silence(2, 512);
    silence.clear();
    // One block of silence is enough to read the gate's start-up state.
    process(*engine, silence, 0, 512);
    // The gate is closed for its first seconds: FREEZE lit, PAUSE dark.
    EXPECT_EQ(engine->getGateState(0), 1);
    EXPECT_FALSE(engine->getPauseFlag());

    // Values stored straight into the core's atomics must come back from the getters as floats.
    // -23.4 narrowed to float equals -23.4f.
    engine->state.momentaryLoudness.store(-23.4);
    engine->state.shortTermLoudness.store(-18.0);
    engine->state.integratedLoudness.store(-80.0);
    EXPECT_EQ(engine->getMomentaryLoudness(), -23.4f);
    EXPECT_EQ(engine->getShortTermLoudness(), -18.0f);
    EXPECT_EQ(engine->getIntegratedLoudness(), -80.0f);
}

TEST(TarsineProcessor, ConstructionSetsMasterOutToUnity)
{
    auto engine = makeEngine(0);
    EXPECT_EQ(engine->state.masterOutGain.load(), 1.0);
    // Called on an unprepared engine. The test only requires that the call returns.
    engine->resetMinuteCounter();
}
} // namespace
