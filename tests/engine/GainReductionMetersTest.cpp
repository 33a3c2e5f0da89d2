#include "engine/GainReductionMeters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void writeBlock(GainReductionMeters& meters, int start, int length, double decibels)
{
    const double gain = std::pow(10.0, decibels / 20.0);
    const double values[6] = { gain, gain, gain, gain, gain, gain };
    for (int i = start; i < start + length; ++i)
        meters.write(i, values);
}

TEST(GainReductionMeters, ReadMinus41BeforeTheFirstBlock)
{
    GainReductionMeters meters;
    meters.prepare(512);
    EXPECT_EQ(meters.getGainReductionDb(0), -41.0f);
}

struct LevelCase
{
    double decibels;
    float expected;
};

TEST(GainReductionMeters, ShowTheLevelOfTheFirst128Samples)
{
    const LevelCase cases[] = {
        { 0.0, 0.0f }, { -6.0, -6.0f }, { -12.5, -12.5f }, { -40.0, -40.0f }, { -60.0, -41.0f },
        { -100.0, -41.0f }, { -200.0, -41.0f }, { -INFINITY, -41.0f },
    };
    for (const LevelCase& c : cases)
    {
        GainReductionMeters meters;
        meters.prepare(256);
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
    EXPECT_NEAR(meters.getGainReductionDb(0), -12.0f, 1e-4);

    writeBlock(meters, 64, 448, -3.0); // a later long block sets 64..127 again
    writeBlock(meters, 0, 64, -30.0);
    meters.publish();
    EXPECT_NEAR(meters.getGainReductionDb(0), -3.0f, 1e-4);
}

TEST(GainReductionMeters, BlocksShorterThan128AfterPrepareSeeTheInitialUnityGain)
{
    GainReductionMeters meters;
    meters.prepare(512);
    writeBlock(meters, 0, 32, -10.0);
    meters.publish();
    EXPECT_EQ(meters.getGainReductionDb(4), 0.0f);
}

TEST(GainReductionMeters, SmallBuffersAreReadWhole)
{
    GainReductionMeters meters;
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
    meters.prepare(1024);
    EXPECT_NEAR(meters.getGainReductionDb(1), -6.0f, 1e-4);
}
} // namespace
