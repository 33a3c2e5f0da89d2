#include "engine/core/BandFeedback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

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
} // namespace
