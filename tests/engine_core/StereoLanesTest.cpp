/*
 * Checks that the two-lane forms in lanes give bit for bit what the scalar forms give: max, min,
 * clamp and abs, the comparison masks with all and any, divisions and reciprocals taken in pairs,
 * and a gain section and an allpass stepped sample by sample beside their scalar counterparts.
 * Results go through bitsOf, so the sign of a zero and which operand a NaN comes from both count,
 * and each of the 15 edge values is paired with every other one.
 */
#include "engine/core/EllipticSections.h"
#include "engine/core/StereoLanes.h"
#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace tarsine;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Edge inputs: NaN of both signs, infinities, both zeros, a subnormal, ties, and values on
// either side of thresholds the core compares against.
const double edges[] = { nan, -nan, inf, -inf, 0.0, -0.0, 4.9e-324, 1e-15, 0.25, 0.8, 0.98, 1.0, -1.0, 0.9999, 2.0 };

TEST(StereoLanes, SelectionsMatchTheScalarFormsBitForBit)
{
    // Every ordered pair of the 15 edges is tried, 225 in all.
    for (double a : edges)
        for (double b : edges)
        {
            // Each lane sees its own pair, so the two lanes cannot hide each other's faults.
            const lanes::Pair x = { a, b };
            const lanes::Pair y = { b, a };
            // The upper bound 0.8 is also one of the edges, so ties with the bound are covered.
            const lanes::Pair hi = { 0.8, 0.8 };
            const lanes::Pair mx = lanes::max(x, y);
            const lanes::Pair mn = lanes::min(x, y);
            const lanes::Pair cl = lanes::clamp(x, y, hi);
            const lanes::Pair ab = lanes::abs(x);
            const double first[2] = { a, b };
            const double second[2] = { b, a };
            for (int c = 0; c < 2; ++c)
            {
                // std::max and std::min return their first argument when the comparison is false,
                // for NaN or for equal values such as 0.0 and -0.0, so each lane must pick the
                // same operand, not just an equal value.
                EXPECT_EQ(bitsOf(mx[c]), bitsOf(std::max(first[c], second[c]))) << a << " " << b;
                EXPECT_EQ(bitsOf(mn[c]), bitsOf(std::min(first[c], second[c]))) << a << " " << b;
                EXPECT_EQ(bitsOf(cl[c]), bitsOf(clampCore(first[c], second[c], 0.8))) << a << " " << b;
                EXPECT_EQ(bitsOf(ab[c]), bitsOf(std::fabs(first[c]))) << a;
            }
            // Only lane 0 is compared, against clampCore(a, b, 0.8), with b as the lower bound.
            if (b < 0.8) // the ordered clamp's bounds
            {
                const lanes::Pair ordered = lanes::clampOrdered(x, lanes::splat(b), hi);
                EXPECT_EQ(bitsOf(ordered[0]), bitsOf(clampCore(a, b, 0.8))) << a << " " << b;
            }
            const lanes::PairMask less = x < y;
            // Lane 0 holds a < b and lane 1 holds b < a, which can never both be true, so all must
            // be false for every pair; any is true only for distinct values with no NaN, and 0.0
            // against -0.0 leaves it false.
            EXPECT_EQ(lanes::all(less), a < b && b < a);
            EXPECT_EQ(lanes::any(less), a < b || b < a);
        }
}

TEST(StereoLanes, DivisionsInPairsMatchTheScalarDivisions)
{
    // Odd and even run lengths: the last sample of an odd run is divided on its own.
    for (int count : { 1, 2, 7, 15 })
    {
        double numerator[15];
        double denominator[15];
        double quotient[15];
        double reciprocal[15];
        for (int i = 0; i < count; ++i)
        {
            // The denominators run through the edges in reverse, so with 15 samples each value is
            // divided by its mirror; at i = 9, for example, 0.8 is divided by -0.0, giving -inf.
            numerator[i] = edges[i];
            denominator[i] = edges[14 - i];
        }
        lanes::divideInPairs(numerator, denominator, quotient, count);
        lanes::reciprocalsInPairs(denominator, reciprocal, count);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(bitsOf(quotient[i]), bitsOf(numerator[i] / denominator[i])) << count << " " << i;
            EXPECT_EQ(bitsOf(reciprocal[i]), bitsOf(1.0 / denominator[i])) << count << " " << i;
        }
    }
}

TEST(StereoLanes, SectionsAndAllpassBlocksMatchTheScalarSteps)
{
    constexpr GainSection section { 0.7011805687798216, -1.5780990107273116, 1.0, -1.6888326088488221,
                                    0.9306505677833241 };
    SectionState scalar[2];
    // Each lane of the section pair takes the place of one scalar SectionState, stepped with the
    // same coefficients.
    lanes::SectionPair pair { { 0.0, 0.0 }, { 0.0, 0.0 } };
    StereoAllpassBlockState reference[1];
    const lanes::Pair k = lanes::splat(0.035);
    lanes::AllpassRegisters<lanes::Pair> allpass = lanes::allpassRegisters(lanes::splat(0.0), lanes::splat(0.0), k);
    double x = 0.3;
    for (int n = 0; n < 2000; ++n)
    {
        x = std::fmod(x * 7.31 + 0.123, 2.0) - 1.0; // any irregular signal will do
        // The right channel gets 3.0 on every 97th sample and -0.5x otherwise, so the two lanes
        // differ throughout.
        const double in[2] = { x, n % 97 == 0 ? 3.0 : -0.5 * x };
        const lanes::Pair y = lanes::gainSection(pair, lanes::load(in), section);
        double peak[2] = { 0.0, 0.0 };
        // The reference steps one stereo allpass and returns the magnitude of each channel's
        // output as its peak, so the lane output is compared by its absolute value and the p and q
        // registers after every sample.
        stepStereoAllpassPeaks(reference, 1, 0.035, in, peak);
        const lanes::Pair u = lanes::allpassBlock(allpass, lanes::load(in), k);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ(bitsOf(y[c]), bitsOf(stepGainSection(scalar[c], in[c], section))) << n;
            ASSERT_EQ(bitsOf(std::fabs(u[c])), bitsOf(peak[c])) << n;
            ASSERT_EQ(bitsOf(allpass.p[c]), bitsOf(reference[0].p[c])) << n;
            ASSERT_EQ(bitsOf(allpass.q[c]), bitsOf(reference[0].q[c])) << n;
        }
    }
}
} // namespace
