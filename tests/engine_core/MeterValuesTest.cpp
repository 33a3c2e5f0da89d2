/*
 * Checks that limiterMeterGains, the block form, gives each row exactly the gain limiterMeterGain
 * gives that row on its own. The rows include NaN, both signed zeros, infinities and values at the
 * ends of the double range, and bitsOf compares the results so signed zeros and NaN bits count.
 */
#include "engine/core/MeterValues.h"
#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace tarsine;

namespace
{
// The block form pairs up samples; run once as listed and once a sample later, every pair
// below lands in both lanes of a vector, and the last one in the one-sample tail as well.
TEST(MeterValues, LimiterGainsOfABlockAreEachSamplesGainBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> divisors = {
        { 1.0, 1.0 },       { 1.0005, 1.0 },   { 1.0, 1.0005 },  { 0.5, 0.25 },    { 2.0, 4.0 },
        { 4.0, 2.0 },       { nan, 2.0 },      { 2.0, nan },     { nan, nan },     { 0.0, -0.0 },
        { -0.0, 0.0 },      { 0.0, 0.0 },      { -0.0, -0.0 },   { inf, 2.0 },     { 2.0, -inf },
        { -inf, -inf },     { -10000.0, -20000.0 }, { -9999.0, -10001.0 }, { -0.5, -3.0 },
        { 1e-300, 1e-310 }, { 1e300, 1e308 },  { 3.0, 3.0 },
    };
    const int count = static_cast<int>(divisors.size());
    for (int offset = 0; offset < 2; ++offset)
    {
        // Filler rows are 1.0: with offset 1 the first row is {1.0, 1.0} and each listed row moves
        // one slot on, so the 22 listed rows make 22 rows, then 23, and the odd count exercises
        // the one-sample tail.
        std::vector<double> pairs(2 * static_cast<std::size_t>(count + offset), 1.0);
        for (int i = 0; i < count; ++i)
        {
            pairs[2 * static_cast<std::size_t>(i + offset)] = divisors[static_cast<std::size_t>(i)].first;
            pairs[2 * static_cast<std::size_t>(i + offset) + 1] = divisors[static_cast<std::size_t>(i)].second;
        }
        // The flat vector holds the rows interleaved, first then second, so it can be read as an
        // array of two-double rows.
        const auto* block = reinterpret_cast<const double(*)[2]>(pairs.data());
        std::vector<double> gains(static_cast<std::size_t>(count + offset), 0.0);
        limiterMeterGains(block, count + offset, gains.data());
        // The filler row at index 0 is compared as well, against its own scalar gain.
        for (int i = 0; i < count + offset; ++i)
            EXPECT_EQ(bitsOf(gains[static_cast<std::size_t>(i)]), bitsOf(limiterMeterGain(block[i])))
                << "divisors " << block[i][0] << ", " << block[i][1] << " at " << i;
    }
}
} // namespace
