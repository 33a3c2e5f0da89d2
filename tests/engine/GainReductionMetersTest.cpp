/*
 * Tests GainReductionMeters, which holds six meters. Linear gains are stored per sample with write
 * or writeBlock after prepare and are read in dB after publish. A reading is the largest gain in
 * the first min(capacity, 128) samples. It is -41 before anything is published and for quiet gains
 * such as -60 dB. Stored samples persist across publishes, so a short block is read together with
 * the later samples of an earlier one. prepare fills the buffer with unity gain but keeps the last
 * published reading. The later tests require writeBlock to match sample-by-sample writes and pin
 * how NaN, negative, infinite and huge gains read.
 */
#include "engine/GainReductionMeters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
void writeBlock(GainReductionMeters& meters, int start, int length, double decibels)
{
    // Converts dB to a linear gain: -20 dB gives 0.1 and -6 dB about 0.501. Each sample gets the
    // same gain for all six meters.
    const double gain = std::pow(10.0, decibels / 20.0);
    const double values[6] = { gain, gain, gain, gain, gain, gain };
    for (int i = start; i < start + length; ++i)
        meters.write(i, values);
}

TEST(GainReductionMeters, ReadMinus41BeforeTheFirstBlock)
{
    GainReductionMeters meters;
    meters.prepare(512);
    // Nothing has been published yet, so the -41 floor is read exactly.
    EXPECT_EQ(meters.getGainReductionDb(0), -41.0f);
}

struct LevelCase
{
    double decibels;
    float expected;
};

TEST(GainReductionMeters, ShowTheLevelOfTheFirst128Samples)
{
    // -40 is still shown as itself. -60 and below read as -41, down to silence, where -INFINITY
    // gives a gain of 0.
    const LevelCase cases[] = {
        { 0.0, 0.0f }, { -6.0, -6.0f }, { -12.5, -12.5f }, { -40.0, -40.0f }, { -60.0, -41.0f },
        { -100.0, -41.0f }, { -200.0, -41.0f }, { -INFINITY, -41.0f },
    };
    for (const LevelCase& c : cases)
    {
        GainReductionMeters meters;
        meters.prepare(256);
        // The buffer holds 256 samples, and only the first 128 of them count.
        writeBlock(meters, 0, 256, c.decibels);
        meters.publish();
        for (int m = 0; m < 6; ++m)
            EXPECT_NEAR(meters.getGainReductionDb(m), c.expected, 1e-4) << c.decibels << " meter " << m;
    }
}

TEST(GainReductionMeters, ShowTheLargestGainOfTheWindow)
{
    GainReductionMeters meters;
    meters.prepare(512);
    writeBlock(meters, 0, 512, -20.0);
    writeBlock(meters, 100, 1, -3.0);  // inside the first 128
    writeBlock(meters, 300, 1, 0.0);   // outside: not shown
    meters.publish();
    EXPECT_NEAR(meters.getGainReductionDb(2), -3.0f, 1e-4);
}

TEST(GainReductionMeters, ShortBlockIsShownWithTheRestOfTheEarlierBlock)
{
    GainReductionMeters meters;
    meters.prepare(512);
    writeBlock(meters, 0, 64, -6.0);
    writeBlock(meters, 64, 448, -20.0);
    meters.publish();

    // 64 new samples at -12 dB; samples 64 to 127 still hold -20 dB.
    writeBlock(meters, 0, 64, -12.0);
    meters.publish();
    // The maximum over 0..63 at -12 and 64..127, which still hold -20 from the first call, is -12.
    EXPECT_NEAR(meters.getGainReductionDb(0), -12.0f, 1e-4);

    writeBlock(meters, 64, 448, -3.0); // a later long block sets 64..127 again
    writeBlock(meters, 0, 64, -30.0);
    meters.publish();
    // 64..127 now hold -3, which is above the new -30 at 0..63, so the reading is -3.
    EXPECT_NEAR(meters.getGainReductionDb(0), -3.0f, 1e-4);
}

TEST(GainReductionMeters, BlocksShorterThan128AfterPrepareSeeTheInitialUnityGain)
{
    GainReductionMeters meters;
    meters.prepare(512);
    writeBlock(meters, 0, 32, -10.0);
    meters.publish();
    // Samples 32..127 still hold prepare's unity gain, so the reading is exactly 0 dB rather than
    // -10.
    EXPECT_EQ(meters.getGainReductionDb(4), 0.0f);
}

TEST(GainReductionMeters, SmallBuffersAreReadWhole)
{
    GainReductionMeters meters;
    // A capacity of 16 shrinks the window to 16 samples, all of them written here.
    meters.prepare(16);
    writeBlock(meters, 0, 16, -9.0);
    meters.publish();
    EXPECT_NEAR(meters.getGainReductionDb(5), -9.0f, 1e-4);
}

TEST(GainReductionMeters, PrepareKeepsTheLastReading)
{
    GainReductionMeters meters;
    meters.prepare(128);
    writeBlock(meters, 0, 128, -6.0);
    meters.publish();
    // The new capacity does not clear the -6 dB reading that was already published.
    meters.prepare(1024);
    EXPECT_NEAR(meters.getGainReductionDb(1), -6.0f, 1e-4);
}
// A block written at once reads as the same block written sample by sample: for blocks that end
// before, at and across sample 128, and gains at the edges (zero, below the silent level, not a
// number, beyond the float range), each one in turn the largest of its block.
TEST(GainReductionMeters, ABlockWrittenAtOnceReadsAsWrittenSampleBySample)
{
    struct Case
    {
        int start;
        int length;
    };
    // The blocks lie inside the window, end at 128 (64, 64), cross it (120, 64 and 126, 5), start
    // at it (128, 64) or run from inside to well beyond it (5, 200).
    const Case cases[] = { { 0, 1 }, { 0, 3 }, { 0, 7 }, { 0, 64 }, { 64, 64 }, { 120, 64 }, { 126, 5 }, { 128, 64 }, { 5, 200 } };
    const double edges[] = { 0.5, 0.0, -0.0, 1e-5, 1.0000001e-5, -0.25, NAN, INFINITY, 1e300, 0.9999, 2.0 };
    constexpr int count = static_cast<int>(sizeof(edges) / sizeof(edges[0]));
    for (const Case& c : cases)
        for (int largest = 0; largest < count; ++largest)
        {
            std::vector<double> column(static_cast<size_t>(c.length));
            for (int i = 0; i < c.length; ++i)
                column[static_cast<size_t>(i)] = i % 5 == 2 ? edges[largest] : edges[(i * 7 + largest) % count] * 1e-3;
            GainReductionMeters perSample;
            GainReductionMeters atOnce;
            perSample.prepare(256);
            atOnce.prepare(256);
            for (int i = 0; i < c.length; ++i)
            {
                double values[6];
                for (int m = 0; m < 6; ++m)
                    values[m] = column[static_cast<size_t>((i + m) % c.length)];
                perSample.write(c.start + i, values);
            }
            std::vector<std::vector<double>> rotated(6, std::vector<double>(static_cast<size_t>(c.length)));
            const double* rows[6];
            for (int m = 0; m < 6; ++m)
            {
                for (int i = 0; i < c.length; ++i)
                    rotated[static_cast<size_t>(m)][static_cast<size_t>(i)] = column[static_cast<size_t>((i + m) % c.length)];
                rows[m] = rotated[static_cast<size_t>(m)].data();
            }
            // rows[m] points at meter m's samples, the same values that perSample received one at
            // a time.
            atOnce.writeBlock(c.start, rows, c.length);
            perSample.publish();
            atOnce.publish();
            for (int m = 0; m < 6; ++m)
                ASSERT_EQ(atOnce.getGainReductionDb(m), perSample.getGainReductionDb(m))
                    << "block at " << c.start << " of " << c.length << ", edge " << edges[largest] << ", meter " << m;
        }
}
// Whatever the buffer's size, the largest gain is found wherever it sits in the window.
TEST(GainReductionMeters, TheLargestGainIsFoundAtEveryPositionOfTheWindow)
{
    for (int capacity : { 1, 3, 4, 7, 8, 9, 12, 15, 16, 17, 64, 127, 200 })
    {
        // The window is the buffer's size up to 128: capacity 200 searches 128 positions and
        // capacity 7 searches 7.
        const int window = std::min(capacity, 128);
        for (int at = 0; at < window; ++at)
        {
            GainReductionMeters meters;
            meters.prepare(capacity);
            writeBlock(meters, 0, window, -20.0);
            // A single -6 dB sample among -20 dB samples must be found at every index.
            writeBlock(meters, at, 1, -6.0);
            meters.publish();
            ASSERT_NEAR(meters.getGainReductionDb(3), -6.0f, 1e-4) << "buffer of " << capacity << ", largest at " << at;
        }
    }
}
// One odd gain among gains of -20 dB: not a number and negative gains count as 0, gains beyond the
// float range read as infinite, and gains at or below -100 dB count as 0 too.
TEST(GainReductionMeters, OddGainsReadAsTheirStoredFloats)
{
    struct OddCase
    {
        double gain;
        float expected;
    };
    // 0.5 is 20 * log10(0.5) ≈ -6.0206 dB, and 1e300 overflows float to infinity.
    const OddCase cases[] = {
        { NAN, -20.0f }, { -1.0, -20.0f }, { INFINITY, INFINITY }, { 1e300, INFINITY }, { 0.5, -6.0206f },
    };
    for (const OddCase& c : cases)
        for (int at = 0; at < 128; ++at)
        {
            GainReductionMeters meters;
            meters.prepare(128);
            writeBlock(meters, 0, 128, -20.0);
            const double values[6] = { c.gain, c.gain, c.gain, c.gain, c.gain, c.gain };
            meters.write(at, values);
            meters.publish();
            // EXPECT_NEAR cannot pass for infinities, since inf - inf is NaN, so infinite readings
            // are compared for equality instead.
            if (std::isinf(c.expected))
                EXPECT_EQ(meters.getGainReductionDb(0), c.expected) << c.gain << " at " << at;
            else
                EXPECT_NEAR(meters.getGainReductionDb(0), c.expected, 1e-3) << c.gain << " at " << at;
        }
    // A NaN after the largest gain leaves it the largest, whether the window is written in one
    // run from its start, sample by sample or in two blocks, or the NaN lands on it later.
    enum class Writing { samples, blocks, nanLater };
    // Covers every pair of positions where a NaN comes after the 0.5 peak among 0.1 gains, in each
    // of the three ways of writing.
    for (int at = 0; at < 128; ++at)
        for (int nanAt = at + 1; nanAt < 128; ++nanAt)
            for (const Writing writing : { Writing::samples, Writing::blocks, Writing::nanLater })
            {
                std::vector<double> column(128, 0.1);
                column[static_cast<size_t>(at)] = 0.5;
                if (writing != Writing::nanLater)
                    column[static_cast<size_t>(nanAt)] = NAN;
                GainReductionMeters meters;
                meters.prepare(128);
                if (writing == Writing::blocks)
                {
                    for (int start : { 0, 64 })
                    {
                        const double* half = column.data() + start;
                        const double* rows[6] = { half, half, half, half, half, half };
                        // Two 64-sample writeBlock calls, with the same half column for all six
                        // meters.
                        meters.writeBlock(start, rows, 64);
                    }
                }
                else
                {
                    for (int i = 0; i < 128; ++i)
                    {
                        const double g = column[static_cast<size_t>(i)];
                        const double values[6] = { g, g, g, g, g, g };
                        meters.write(i, values);
                    }
                }
                if (writing == Writing::nanLater)
                {
                    const double values[6] = { NAN, NAN, NAN, NAN, NAN, NAN };
                    // The NaN overwrites a sample after the whole window has been written with
                    // finite gains.
                    meters.write(nanAt, values);
                }
                meters.publish();
                ASSERT_NEAR(meters.getGainReductionDb(1), -6.0206f, 1e-3)
                    << "largest at " << at << ", NaN at " << nanAt << ", writing " << static_cast<int>(writing);
            }
    GainReductionMeters silent;
    silent.prepare(64);
    // -100 dB counts as zero gain, so the meter reads the -41 floor.
    writeBlock(silent, 0, 64, -100.0);
    silent.publish();
    EXPECT_EQ(silent.getGainReductionDb(2), -41.0f);
}
} // namespace
