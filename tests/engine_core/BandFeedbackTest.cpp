#include "engine/core/BandComputers.h"
#include "engine/core/BandFeedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace tarsine;

namespace
{
// The band meters over a block take two samples to a vector with min and max instructions,
// whose answers for ties, signed zeros and values that are not numbers depend on the
// operand order; every pair here must give bandMeterGain's bits, in either lane and in the
// odd sample left over.
TEST(BandFeedback, BandMeterGainsOverABlockMatchThePerSampleMeterGain)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double pairs[][2] = {
        { 0.5, 0.25 },     { 0.25, 0.5 },      { 0.0, -0.0 },     { -0.0, 0.0 },    { nan, 0.5 },
        { 0.5, nan },      { -nan, nan },      { 1.0, 1.0 },      { 1.5, 2.0 },     { inf, inf },
        { -0.0001, 0.3 },  { -0.0002, -0.0001 }, { -inf, 0.1 },   { 0.7, 0.7 },     { 1.0, 0.9999999999999999 },
    };
    constexpr int count = static_cast<int>(sizeof pairs / sizeof pairs[0]);
    static_assert(count % 2 == 1, "the last sample takes the per-sample form");

    // Each band reads the pairs from a different start, so every pair lands in both lanes.
    double gain[count][2 * numBands];
    for (int i = 0; i < count; ++i)
        for (int band = 0; band < numBands; ++band)
            for (int c = 0; c < 2; ++c)
                gain[i][2 * band + c] = pairs[(i + band) % count][c];

    double meter[numBands][count];
    bandMeterGainsOverBlock(gain, count, { meter[0], meter[1], meter[2], meter[3] });
    for (int band = 0; band < numBands; ++band)
        for (int i = 0; i < count; ++i)
        {
            const double expected = bandMeterGain(gain[i][2 * band], gain[i][2 * band + 1]);
            EXPECT_EQ(std::memcmp(&meter[band][i], &expected, sizeof expected), 0)
                << "band " << band << ", gains " << gain[i][2 * band] << " and " << gain[i][2 * band + 1] << ": "
                << meter[band][i] << " against " << expected;
        }
}

// The band limit ratios' lanes take a ratio above its ceiling as the ceiling without
// dividing, where the others' level exceeds the ceiling times the own level by a guard
// band. Around the point where the rounded quotient meets the ceiling, and around the edge
// of the guard band, each lane set must give updateBandLimitRatio's bits: below 0.2 a
// quotient equal to the ceiling is raised to 0.2, not taken as the ceiling.
TEST(BandFeedback, LimitRatioLanesMatchTheScalarStepAroundTheCeiling)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    // Details giving ceilings of 0.005 (below 0.2), 1 and 5.
    const double details[] = { 0.0005, 0.2, 1.0 };
    // Relative distances from the ceiling at which the others' follower starts: at the
    // quotient's own crossing and at the guard band's edge.
    const double offsets[] = { 0.0, 1e-9, -1e-9 };
    // Silent bands step every follower by the same factor, so the followers' quotient after
    // the step stays within a few roundings of the one they start with. With these own
    // levels some others' level above the ceiling times the own one still gives a rounded
    // quotient of exactly the ceiling.
    const double silent[1][numBands] = {};
    const double ownLevels[numBands] = { 0.37, 0.6425, 0.7125, 0.185 };
    for (double detail : details)
        for (double offset : offsets)
            for (int k = -48; k <= 48; ++k)
            {
                const double limit = 5.0 * std::max(detail, 0.001);
                BandFeedbackState start;
                for (int band = 0; band < numBands; ++band)
                {
                    const double own = ownLevels[band];
                    const double step = 1.0 + static_cast<double>(k) * 0x1p-52;
                    start.limitedPeakFollower[2 * band] = own;
                    start.limitedPeakFollower[2 * band + 1] = limit * own * (1.0 + offset) * step;
                    start.limitedPeakLimiter[2 * band] = 0.5;
                    start.limitedPeakLimiter[2 * band + 1] = 0.5;
                    start.bandLimitRatio[band] = 0.3;
                }

                BandFeedbackState expected = start;
                updateBandLimitRatio(expected, silent[0], detail);
                for (BandLaneSet set : laneSets)
                {
                    BandFeedbackState actual = start;
                    double before[1][numBands];
                    stepBandLimitRatios(actual, silent, &detail, 1, before, set);
                    for (int band = 0; band < numBands; ++band)
                    {
                        EXPECT_EQ(std::memcmp(&before[0][band], &start.bandLimitRatio[band], sizeof(double)), 0);
                        EXPECT_EQ(std::memcmp(&actual.bandLimitRatio[band], &expected.bandLimitRatio[band],
                                              sizeof(double)),
                                  0)
                            << (set == BandLaneSet::avx ? "avx" : "sse2") << ", detail " << detail << ", offset "
                            << offset << ", step " << k << ", band " << band << ": " << actual.bandLimitRatio[band]
                            << " against " << expected.bandLimitRatio[band];
                    }
                }
            }
}
} // namespace
