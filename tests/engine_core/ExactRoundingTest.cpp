/*
 * Checks that roundHalfAwayFromZero returns the same bit pattern as std::round for values on every
 * rounding threshold. Comparing bit patterns rather than values lets signed zeros and NaN be
 * checked exactly. The input goes through a volatile so that both roundings happen at run time.
 */
#include "engine/core/ExactRounding.h"
#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace tarsine;

namespace
{
} // namespace

// The library's round, bit for bit, at every threshold: halves, the largest double below a
// half, signed zeros, the 2^52 boundary, infinities and NaN.
TEST(ExactRounding, MatchesTheLibraryRoundBitForBit)
{
    // Adding 0.5 to this value rounds to 1.0 in double arithmetic, so it separates rounding
    // methods that add a half from those that do not.
    const double belowHalf = std::nextafter(0.5, 0.0);
    // At and above 2^52 every double is an integer, so twoTo52 - 0.5 is the largest half that a
    // double can hold.
    const double twoTo52 = 4503599627370496.0;
    const double values[] = { 0.0,
                              -0.0,
                              0.3,
                              -0.3,
                              0.5,
                              -0.5,
                              belowHalf,
                              -belowHalf,
                              1.5,
                              -1.5,
                              2.5,
                              -2.5,
                              -700.49999999999989,
                              -700.5,
                              std::numeric_limits<double>::denorm_min(),
                              std::nextafter(twoTo52, 0.0),
                              -std::nextafter(twoTo52, 0.0),
                              twoTo52 - 0.5,
                              twoTo52,
                              twoTo52 + 1.0,
                              1e300,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN() };
    for (double value : values)
    {
        volatile double opaque = value; // rounded at run time, as in the core
        const double x = opaque;
        // EXPECT_EQ on the bit patterns distinguishes -0.0 from 0.0, where comparing the doubles
        // would not.
        EXPECT_EQ(bitsOf(roundHalfAwayFromZero(x)), bitsOf(std::round(x))) << x;
    }
}
