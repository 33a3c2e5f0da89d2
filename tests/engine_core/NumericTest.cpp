/*
 * Checks the numeric helpers: the random generator against exact modular arithmetic, powSnf and
 * remainderSnf on special and edge values, and remainderSnfOfPositive against remainderSnf bit for
 * bit over many sample counts. Reference values come from 64-bit integer arithmetic, the standard
 * library or plain literals, so none of them rests on the helpers under test.
 */
#include "engine/core/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace tarsine;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(NextRandom, FirstDrawsFollowTheMinimalStandardSequence)
{
    std::uint32_t state = 1144108930u;
    // 2u - 1 maps the draw from (0, 1) onto (-1, 1).
    const double first = 2.0 * nextRandom(state) - 1.0;
    EXPECT_EQ(state, 470211272u);
    EXPECT_NEAR(first, -0.5620816273438193, 1e-15);

    nextRandom(state);
    // The product 16807 × 470211272 is formed in unsigned 64-bit so it cannot overflow before the
    // modulus is taken.
    EXPECT_EQ(state, static_cast<std::uint32_t>((16807ull * 470211272ull) % 2147483647ull));
}

TEST(NextRandom, MatchesExactModularArithmeticOverManyDraws)
{
    std::uint32_t state = 1u;
    // The reference is kept in 64 bits so that 16807 times any state below 2147483647 fits; each
    // of the 100000 draws must also lie strictly between 0 and 1.
    std::uint64_t reference = 1u;
    for (int i = 0; i < 100000; ++i)
    {
        const double u = nextRandom(state);
        reference = (16807ull * reference) % 2147483647ull;
        ASSERT_EQ(state, reference);
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

struct PowCase
{
    double base;
    double power;
    double expected; // NaN means "not a number"
};

TEST(PowSnf, SpecialCases)
{
    // NaN with power 0 is expected to give NaN, where std::pow returns 1; 1 and -1 to an infinite
    // power give 1, a base above 1 in magnitude grows to infinity or shrinks to 0 with the sign of
    // the infinite power and a base below 1 does the reverse, and a negative base with the
    // non-whole power 1/3 gives NaN.
    const PowCase cases[] = {
        { nan, 2.0, nan },   { 2.0, nan, nan },    { 1.0, inf, 1.0 },      { -1.0, -inf, 1.0 },
        { 2.0, inf, inf },   { 0.5, -inf, inf },   { 0.5, inf, 0.0 },      { 2.0, -inf, 0.0 },
        { 0.0, 0.0, 1.0 },   { nan, 0.0, nan },    { -3.0, 1.0, -3.0 },    { 4.0, -1.0, 0.25 },
        { -3.0, 2.0, 9.0 },  { 9.0, 0.5, 3.0 },    { -8.0, 1.0 / 3.0, nan }, { -2.0, 3.0, -8.0 },
        { 10.0, -1.5, std::pow(10.0, -1.5) },      { 0.0, -inf, inf },
    };
    for (const PowCase& c : cases)
    {
        const double result = powSnf(c.base, c.power);
        // NaN never equals itself, so an expected NaN is checked with isnan rather than equality.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result)) << c.base << "^" << c.power;
        else
            EXPECT_EQ(result, c.expected) << c.base << "^" << c.power;
    }
}

TEST(PowSnf, MinusInfinityDecibelsGivesZeroGain)
{
    // 0.05 × -inf is -inf, so a level of minus infinity decibels converts to a gain of exactly 0.
    EXPECT_EQ(powSnf(10.0, 0.05 * -inf), 0.0);
}

struct RemainderCase
{
    double x;
    double y;
    double expected;
};

TEST(RemainderSnf, KeepsTheSignOfTheDividendAndSnapsNearMultiples)
{
    // The sign follows x: -5.5 rem 2 gives -1.5, and -0.3 rem 0.1 snaps to -0.0. A quotient within
    // rounding of a whole number gives zero, as 0.3 / 0.1 does; 1.01 is not such a multiple, so
    // there the result is the plain fmod.
    const RemainderCase cases[] = {
        { 5.5, 2.0, 1.5 },
        { -5.5, 2.0, -1.5 },
        { 3.0, inf, 3.0 },
        { 0.3, 0.1, 0.0 },                // not a whole-number divisor, x/y within rounding of 3
        { -0.3, 0.1, -0.0 },
        { 1.0 / 65.0 * 7.0, 1.0 / 65.0, 0.0 },
        { 1.0, 0.015384615384615385, 0.0 },          // one second is 65 whole cycles of 65 Hz
        { 1.01, 0.015384615384615385, std::fmod(1.01, 0.015384615384615385) },
    };
    for (const RemainderCase& c : cases)
    {
        const double result = remainderSnf(c.x, c.y);
        EXPECT_EQ(result, c.expected) << c.x << " rem " << c.y;
        // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign of a zero result is checked
        // separately with signbit.
        EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << c.x << " rem " << c.y;
    }
    // An infinite dividend or a NaN in either operand gives NaN.
    EXPECT_TRUE(std::isnan(remainderSnf(inf, 2.0)));
    EXPECT_TRUE(std::isnan(remainderSnf(nan, 2.0)));
    EXPECT_TRUE(std::isnan(remainderSnf(2.0, nan)));
}
} // namespace

// The saw's phase uses the long-division-free remainder on every sample count; it must
// give remainderSnf's result bit for bit (whole-number quotients snapped to 0
// included). A sweep from the start, counts spread over the whole 32-bit range and
// the last counts before the counter wraps.
TEST(Numeric, RemainderOfPositiveMatchesRemainderSnfOnEverySampleCountTried)
{
    // The period is one cycle of 65 Hz, and x is a sample count turned into seconds at 48 kHz.
    constexpr double period = 0.015384615384615385;
    const auto expectSame = [](std::uint32_t n) {
        const double x = static_cast<double>(n) / 48000.0;
        const double expected = remainderSnf(x, period);
        const double actual = remainderSnfOfPositive(x, period);
        // memcmp rather than == so that 0.0 and -0.0 count as different.
        ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(double)), 0) << "count " << n << ": " << actual << " vs "
                                                                      << expected;
    };
    // Three sweeps: the first 2000000 counts, 1000000 counts from a linear congruential sequence
    // that wraps modulo 2^32 in unsigned arithmetic, and the last 100001 counts up to 0xffffffff,
    // where ++n wraps to 0 and ends the loop.
    for (std::uint32_t n = 0; n < 2000000u; ++n)
        expectSame(n);
    std::uint32_t spread = 1u;
    for (int i = 0; i < 1000000; ++i)
    {
        spread = spread * 1664525u + 1013904223u;
        expectSame(spread);
    }
    for (std::uint32_t n = 0xffffffffu - 100000u; n != 0u; ++n)
        expectSame(n);
}
