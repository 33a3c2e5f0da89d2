/*
 * Tests SampleHistoryBuffer, a multi-channel ring that push writes and readLatest reads. Until the
 * first read each push writes one sample. After a read of length r, a push into a ring of size N
 * writes at most N - r samples from the start of its block. Reads return the newest samples oldest
 * first across the wrap. After prepare, channel 0 holds fillValue and the other channels hold 0.
 * Pushes and reads may run on different threads.
 */
#include "processor/SampleHistoryBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// A one-channel block whose samples are first, first + 1, ...
juce::AudioBuffer<float> ramp (int numSamples, float first, int numChannels = 1)
{
    // Every channel gets the same ramp.
    juce::AudioBuffer<float> block (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (c, i, first + (float) i);
    return block;
}

std::vector<float> latest (SampleHistoryBuffer& ring, int count, int channel = 0)
{
    // Filled with -1 so that any slot readLatest leaves unwritten shows up.
    std::vector<float> out ((size_t) count, -1.0f);
    ring.readLatest (out.data(), channel, count);
    return out;
}

// A ring of 10 with the write position at 7 and a last read of 2 samples.
void prepareTenAtSevenWithReadOfTwo (SampleHistoryBuffer& ring)
{
    ring.prepare (1, 10);
    for (int i = 0; i < 7; ++i)
        ring.push (ramp (3, 100.0f + (float) i)); // each writes only its first sample

    ASSERT_EQ (ring.getWritePosition(), 7);
    // A read of 2 limits later pushes to 10 - 2 = 8 samples.
    latest (ring, 2);
    ASSERT_EQ (ring.getReadLength(), 2);
}
} // namespace

TEST (SampleHistoryBuffer, WritesOneSamplePerPushUntilTheFirstRead)
{
    SampleHistoryBuffer ring;
    ring.prepare (2, 48001);

    ring.push (ramp (512, 1.0f, 2));
    EXPECT_EQ (ring.getWritePosition(), 1);
    EXPECT_EQ (latest (ring, 1), std::vector<float> { 1.0f });

    // A read of 50 limits pushes to 48001 - 50 samples, so all 512 of the next block are written:
    // 1000..1511 at indices 1..512.
    latest (ring, 50);
    ring.push (ramp (512, 1000.0f, 2));
    EXPECT_EQ (ring.getWritePosition(), 513);
    EXPECT_EQ (latest (ring, 2, 1), (std::vector<float> { 1510.0f, 1511.0f }));
}

TEST (SampleHistoryBuffer, PushWrapsAtTheEndOfTheRing)
{
    SampleHistoryBuffer ring;
    prepareTenAtSevenWithReadOfTwo (ring);

    ring.push (ramp (5, 1.0f));
    EXPECT_EQ (ring.getWritePosition(), 2);

    // Oldest first from index 2: the primed samples at 2..6, then the new ones at 7, 8, 9, 0, 1.
    EXPECT_EQ (latest (ring, 10),
               (std::vector<float> { 102.0f, 103.0f, 104.0f, 105.0f, 106.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f }));
}

TEST (SampleHistoryBuffer, PushWritesOnlyTheFirstSamplesThatFitBesideTheLastRead)
{
    SampleHistoryBuffer ring;
    prepareTenAtSevenWithReadOfTwo (ring);

    ring.push (ramp (12, 1.0f));
    // Only 8 of the 12 samples fit: 7 + 8 = 15, which wraps to 5, and samples 1..8 are written.
    EXPECT_EQ (ring.getWritePosition(), 5);
    EXPECT_EQ (latest (ring, 8), (std::vector<float> { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f }));
}

TEST (SampleHistoryBuffer, ReadReturnsTheNewestSamplesOldestFirstAcrossTheWrap)
{
    SampleHistoryBuffer ring;
    ring.prepare (1, 10);
    // A read of 1 lets a push write up to 9 samples, so both pushes below are written in full.
    latest (ring, 1);
    ring.push (ramp (9, 0.0f)); // indices 0..8 hold 0..8, write position 9
    ring.push (ramp (3, 9.0f)); // 9 -> 9, then 10 -> 0, 11 -> 1; write position 2

    ASSERT_EQ (ring.getWritePosition(), 2);
    EXPECT_EQ (latest (ring, 4), (std::vector<float> { 8.0f, 9.0f, 10.0f, 11.0f }));
}

TEST (SampleHistoryBuffer, EmptyAndSilentBlocks)
{
    SampleHistoryBuffer ring;
    ring.prepare (1, 10);
    latest (ring, 1);
    ring.push (ramp (4, 5.0f));

    ring.push (juce::AudioBuffer<float> (1, 0));
    // An empty block moves nothing.
    EXPECT_EQ (ring.getWritePosition(), 4);

    juce::AudioBuffer<float> silent (1, 2);
    silent.setSample (0, 0, 9.0f);
    silent.clear();
    ring.push (silent);
    // The newest three samples are 8, the last of the ramp 5..8, and then the two cleared zeros;
    // clear overrides the earlier setSample.
    EXPECT_EQ (latest (ring, 3), (std::vector<float> { 8.0f, 0.0f, 0.0f }));
}

TEST (SampleHistoryBuffer, AfterPrepareOnlyChannelZeroHoldsTheFillValue)
{
    SampleHistoryBuffer ring;
    // fillValue is set before prepare because prepare applies it.
    ring.fillValue = 0.25;
    ring.prepare (3, 16);

    EXPECT_EQ (latest (ring, 16, 0), std::vector<float> (16, 0.25f));
    EXPECT_EQ (latest (ring, 16, 1), std::vector<float> (16, 0.0f));
    EXPECT_EQ (latest (ring, 16, 2), std::vector<float> (16, 0.0f));
}

TEST (SampleHistoryBuffer, ConcurrentPushAndReadStayInsideTheRing)
{
    SampleHistoryBuffer ring;
    // Channel 1 holds 0 from prepare or ramp values from 1 to 480, so every read must stay within
    // [0, 480].
    ring.prepare (2, 4801);
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        const auto block = ramp (480, 1.0f, 2);
        for (int i = 0; i < 20000; ++i)
            ring.push (block);
        done = true;
    });

    std::vector<float> out (4800);
    while (! done)
        for (int count : { 50, 1440, 4800 })
        {
            // The reads alternate between lengths, so the push limit on the writer thread keeps
            // changing while it writes.
            ring.readLatest (out.data(), 1, count);
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE (out[(size_t) i] >= 0.0f && out[(size_t) i] <= 480.0f);
        }

    writer.join();
}
