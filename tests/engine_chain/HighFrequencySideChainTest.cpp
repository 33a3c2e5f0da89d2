#include "engine/core/HighFrequencySideChain.h"

#include "engine/core/BlockPipeline.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace tarsine;

using namespace testsignals;

namespace
{
void stepStage(HighFrequencySideChainState& state, double codec, double& left, double& right, double noise)
{
    stepHfPeakSideChain(state, left, right, noise);
    stepAdaptiveSmoothing(state, codec, left, right);
}

std::unique_ptr<HighFrequencySideChainState> makeState()
{
    auto state = std::make_unique<HighFrequencySideChainState>();
    initialiseHfSideChain(*state);
    return state;
}

TEST(HighFrequencySideChain, CodecOffReturnsTheInputWithinTwoUlp)
{
    auto state = makeState();
    Noise noise;
    for (long n = 0; n < 20000; ++n)
    {
        const double inL = noise.next() * 3.0;
        const double inR = sine(7000.0, n);
        double l = inL, r = inR;
        stepStage(*state, 0.0, l, r, noise.next());
        ASSERT_LE(std::fabs(l - inL), 2.0 * std::nextafter(std::fabs(inL), INFINITY) - 2.0 * std::fabs(inL)) << n;
        ASSERT_LE(std::fabs(r - inR), 2.0 * std::nextafter(std::fabs(inR), INFINITY) - 2.0 * std::fabs(inR)) << n;
        ASSERT_EQ(state->coefficient, 1.0);
    }
}

TEST(HighFrequencySideChain, SilenceSettlesTheCoefficientOnTheCodecFloor)
{
    // At silence (detector noise left out) k settles near 0.172 to 0.175: above the
    // HE-AAC floor, below the others. The detector noise lifts k by a few thousandths.
    struct Case
    {
        double codec;
        double noiseScale;
        double low;
        double high;
    };
    const Case cases[] = {
        { 1.0, 1.0, 0.4, 0.4 }, { 3.0, 1.0, 0.2, 0.2 }, { 2.0, 0.0, 0.172, 0.1758 }, { 2.0, 1.0, 0.172, 0.180 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codec);
        SCOPED_TRACE(c.noiseScale);
        auto state = makeState();
        Noise noise;
        double lowest = 1.0, highest = 0.0;
        for (long n = 0; n < 20 * 48000; ++n)
        {
            double l = 0.0, r = 0.0;
            stepStage(*state, c.codec, l, r, c.noiseScale * noise.next());
            ASSERT_EQ(l, 0.0);
            if (n >= 15 * 48000)
            {
                lowest = std::min(lowest, state->coefficient);
                highest = std::max(highest, state->coefficient);
            }
        }
        EXPECT_GE(lowest, c.low);
        EXPECT_LE(highest, c.high);
        if (c.noiseScale == 0.0)
        {
            EXPECT_NEAR(state->hfPeakHold[0], 1.0 / 1.009, 1e-12);
            EXPECT_NEAR(state->hfFastFollower, 0.694, 0.0005);
            EXPECT_NEAR(2.0 * state->slowFollowerLowPass, 0.70, 0.01);
        }
    }
}

TEST(HighFrequencySideChain, ProgrammeRichInHighPeaksOpensTheSmoother)
{
    auto state = makeState();
    Noise noise;
    Noise programme { 777u };
    int openSamples = 0;
    for (long n = 0; n < 4 * 48000; ++n)
    {
        // Broadband noise plus bursts of 5 to 14 kHz tones.
        const double burst = (n / 2400) % 2 == 0 ? 1.0 : 0.2;
        double l = 0.3 * programme.next() + burst * (sine(5500.0, n) + sine(9000.0, n) + sine(13000.0, n));
        double r = l;
        stepStage(*state, 1.0, l, r, noise.next());
        if (n >= 2 * 48000 && state->coefficient == 1.0)
            ++openSamples;
    }
    EXPECT_EQ(openSamples, 2 * 48000);
}

TEST(HighFrequencySideChain, SwitchingFromOffContinuesFromTheRunningSmoother)
{
    // While Off the smoother runs open (coefficient 1) on the programme, so when a codec
    // closes it the output continues from the programme instead of rising from zero.
    auto state = makeState();
    Noise noise;
    double beforeSwitch = 0.0;
    double largestStep = 0.0;
    for (long n = 0; n < 48000; ++n)
    {
        const double codec = n < 24000 ? 0.0 : 1.0;
        double l = sine(100.0, n, 0.5), r = l;
        stepStage(*state, codec, l, r, noise.next());
        if (n >= 23990 && n < 24010)
            largestStep = std::max(largestStep, std::fabs(l - beforeSwitch));
        beforeSwitch = l;
    }
    // A 100 Hz tone of 0.5 moves at most 0.0066 per sample.
    EXPECT_LT(largestStep, 0.01);
}

TEST(HighFrequencySideChain, ClosedSmootherIsATwoPoleLowPass)
{
    // With the coefficient on the AAC floor, a 15 kHz tone loses far more than a 200 Hz one.
    auto state = makeState();
    Noise noise;
    PeakMeter low { 10 * 48000 }, high { 10 * 48000 };
    for (long n = 0; n < 11 * 48000; ++n)
    {
        double l = sine(200.0, n, 0.1), r = sine(15000.0, n, 0.1);
        stepStage(*state, 1.0, l, r, noise.next());
        low.add(n, l);
        high.add(n, r);
    }
    EXPECT_NEAR(low.peak, 0.1, 0.01);
    EXPECT_LT(high.db() - low.db(), -6.0);
}

// Levels of +18 to +22 dBFS reach this stage on loud programme at high drive. The
// second emphasis path replaces the smoothed signal for samples of 7.96 to 11.94; it
// passes little of a 1 kHz tone, so there the output loses the tone. A 1 kHz tone has
// a half period of exactly 24 samples and the smoother keeps its odd symmetry, so
// out[n] = -out[n + 24] wherever the path does not act, and breaks where it does.
TEST(HighFrequencySideChain, SecondPathReplacesTheSmoothedSignalOnlyBetween796And1194)
{
    struct Case
    {
        double codec;
        double amplitude;
        bool pathActs;
    };
    const Case cases[] = {
        { 2.0, 10.8, true }, // HE-AAC, +20.7 dBFS: peaks inside the range
        { 1.0, 10.8, true }, // AAC
        { 3.0, 14.0, true }, // MP3, +22.9 dBFS: peaks above the range, flanks inside it
        { 2.0, 7.9, false }, // just below the range
        { 0.0, 10.8, false }, // codec Off: the input passes
    };
    constexpr long halfPeriod = 24;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codec);
        SCOPED_TRACE(c.amplitude);
        auto state = makeState();
        Noise noise;
        constexpr long length = 24000;
        std::vector<double> in(length), out(length);
        for (long n = 0; n < length; ++n)
        {
            in[static_cast<std::size_t>(n)] = sine(1000.0, n, c.amplitude);
            double l = in[static_cast<std::size_t>(n)], r = l;
            stepStage(*state, c.codec, l, r, noise.next());
            out[static_cast<std::size_t>(n)] = l;
        }

        auto inRange = [&](long n) {
            const double s = 0.251189 * in[static_cast<std::size_t>(n)];
            return s >= 2.0 && s < 3.0;
        };
        int rangeSamples = 0;
        int broken = 0;
        double largestAsymmetryElsewhere = 0.0;
        for (long n = 12000; n + halfPeriod < length; ++n)
        {
            const double asymmetry = std::fabs(out[static_cast<std::size_t>(n)] + out[static_cast<std::size_t>(n + halfPeriod)]);
            if (inRange(n))
            {
                ++rangeSamples;
                broken += asymmetry > 1.0 ? 1 : 0;
            }
            else if (!inRange(n + halfPeriod))
                largestAsymmetryElsewhere = std::max(largestAsymmetryElsewhere, asymmetry);
        }
        EXPECT_LT(largestAsymmetryElsewhere, 0.05);
        if (c.pathActs)
        {
            EXPECT_GT(rangeSamples, 1000);
            EXPECT_EQ(broken, rangeSamples);
        }
        else
            EXPECT_EQ(broken, 0);
    }
}
// The block's coefficients skip the square roots where z (the largest follower) puts k
// certainly under the codec's floor or over 1. Around each bound, at the bounds' margins, and
// for z that are zeros, negative, infinite or not numbers, every codec floor must still give
// the coefficient of the formula, in both instruction forms and in the two-sample and tail
// positions.
TEST(HighFrequencySideChain, BlockCoefficientsAroundTheirBoundsFollowTheFormula)
{
    const auto formula = [](double z, double floor) {
        const double k = std::sqrt(1.5 * std::sqrt(std::sqrt(z))) - 1.0;
        return std::max(k > 1.0 ? 1.0 : std::max(k, floor), 0.01);
    };
    const auto bitsOf = [](double x) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    };
    const double openAt = std::pow(4.0 / 1.5, 4.0);
    for (const double floor : { 1.0, 0.4, 0.2, 0.1, 0.001 })
    {
        const double floorAt = std::pow((1.0 + floor) * (1.0 + floor) / 1.5, 4.0);
        std::vector<double> zs = { 0.0, -0.0, -1e-300, -1.0, std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), 0.7, 17.0, 1e300 };
        for (const double at : { floorAt, openAt })
            for (const double relative : { 0.0, 0x1p-21, 0x1p-20, 0x1p-19, 1e-6 })
                for (const double sign : { -1.0, 1.0 })
                {
                    double z = at * (1.0 + sign * relative);
                    for (int ulps = 0; ulps < 3; ++ulps, z = std::nextafter(z, 0.0))
                        zs.push_back(z);
                }
        for (const bool avx : { false, true })
        {
            if (avx && !__builtin_cpu_supports("avx"))
                continue;
            // Each z once as all three followers (so that negative ones reach z), once as the fast
            // one alone, and once as that a sample later, so that decided and undecided pairs meet.
            for (std::size_t shift = 0; shift < 3; ++shift)
            {
                std::vector<double> fast(zs.size() + 1, 0.0), slow(zs.size() + 1, 0.0), lowPassed(zs.size() + 1, 0.0);
                for (std::size_t i = 0; i < zs.size(); ++i)
                {
                    const std::size_t at = i + (shift == 2 ? 1 : 0);
                    fast[at] = zs[i];
                    if (shift == 0)
                        slow[at] = lowPassed[at] = zs[i];
                }
                std::vector<double> coefficient(fast.size());
                const int count = static_cast<int>(fast.size());
                const auto body = [&] {
                    hfsidechain::smoothingCoefficientBlock(fast.data(), slow.data(), lowPassed.data(), floor,
                                                           coefficient.data(), count);
                };
                if (avx)
                    pipeline::runWithAvx(body);
                else
                    pipeline::runBaseline(body);
                for (std::size_t i = 0; i < fast.size(); ++i)
                {
                    const double z = std::max(std::max(fast[i], slow[i]), lowPassed[i]);
                    const double expected = formula(z, floor);
                    SCOPED_TRACE(testing::Message() << "floor " << floor << ", z " << z << ", sample " << i
                                                    << (avx ? ", AVX" : ""));
                    if (std::isnan(expected))
                        EXPECT_TRUE(std::isnan(coefficient[i]));
                    else
                        EXPECT_EQ(bitsOf(coefficient[i]), bitsOf(expected));
                }
            }
        }
    }
}
} // namespace
