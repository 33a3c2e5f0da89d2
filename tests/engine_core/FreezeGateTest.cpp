#include "CoreTestSupport.h"

#include "engine/core/FreezeGate.h"
#include "engine/core/InstructionSetChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace tarsine;

namespace
{
struct GateRun
{
    std::unique_ptr<FreezeGateState> state = std::make_unique<FreezeGateState>();
    GateRun() { setupFreezeGate(*state); }

    FreezeGateOutput step(double x, double threshold)
    {
        return stepFreezeGate(*state, { x, x }, threshold);
    }
};

constexpr double thresholdMinus30 = 0.0316227766;

// Asks for the baseline forms (or not) for its lifetime, so that a failed assertion never leaves
// them asked for.
struct BaselineFormsChoice
{
    explicit BaselineFormsChoice(bool baselineOnly) { requireBaselineForms(baselineOnly); }
    ~BaselineFormsChoice() { requireBaselineForms(false); }
    BaselineFormsChoice(const BaselineFormsChoice&) = delete;
    BaselineFormsChoice& operator=(const BaselineFormsChoice&) = delete;
};

TEST(FreezeGate, SilenceFreezesWithoutPause)
{
    GateRun gate;
    for (long n = 0; n < 5 * 48000; ++n)
    {
        const FreezeGateOutput out = gate.step(0.0, thresholdMinus30);
        ASSERT_TRUE(out.freezeFlag) << n;
        ASSERT_FALSE(out.pauseFlag) << n;
    }
}

TEST(FreezeGate, StaysClosedForTheFirst26SecondsWhateverTheInput)
{
    GateRun gate;
    long firstOpen = -1;
    for (long n = 0; n < 4 * 48000 && firstOpen < 0; ++n)
        if (! gate.step(coretest::sine(1000.0, n, 0.9), thresholdMinus30).freezeFlag)
            firstOpen = n;
    EXPECT_GT(firstOpen, static_cast<long>(2.55 * 48000));
    EXPECT_LT(firstOpen, static_cast<long>(2.75 * 48000));
}

TEST(FreezeGate, SteadyProgrammeAboveTheThresholdOpensWithABriefPause)
{
    GateRun gate;
    long pauseSamples = 0;
    FreezeGateOutput out {};
    for (long n = 0; n < 6 * 48000; ++n)
    {
        out = gate.step(coretest::sine(1000.0, n, 0.5), thresholdMinus30);
        pauseSamples += out.pauseFlag ? 1 : 0;
    }
    EXPECT_FALSE(out.freezeFlag);
    EXPECT_FALSE(out.pauseFlag);
    EXPECT_EQ(out.gateOpen, 1.0);
    EXPECT_GT(pauseSamples, 0);
    EXPECT_LT(pauseSamples, 48000 / 50);
}

// Smallest sine amplitude (on a 1/16 dB grid) at which the freeze flag drops.
double dropLevel(double threshold)
{
    double low = 1e-4, high = 1.0;
    for (int i = 0; i < 20; ++i)
    {
        const double mid = std::sqrt(low * high);
        GateRun gate;
        FreezeGateOutput out {};
        for (long n = 0; n < 4 * 48000; ++n)
            out = gate.step(coretest::sine(1000.0, n, mid), threshold);
        (out.freezeFlag ? low : high) = mid;
    }
    return high;
}

TEST(FreezeGate, HalvingTheThresholdHalvesTheDropLevel)
{
    const double a = dropLevel(thresholdMinus30);
    const double b = dropLevel(thresholdMinus30 * 0.5);
    EXPECT_NEAR(b / a, 0.5, 0.01);
}

// Gate level (the K-weighted level relative to the threshold raised by 15 dB)
// of a tone at a quarter of the sample rate with unit amplitude on both
// channels. At that frequency the rectified tone alternates between two
// values, a ripple that the detector's one-pole low-passes null exactly, so
// the fast and slow levels are steady and every comparison is sharp.
double quarterRateGateLevel(double freezeThresholdGain)
{
    const std::complex<double> z1 = coretest::unitDelay(12000.0);
    auto onePole = [&](const OnePole& c, double sign) { return c.b * (1.0 + sign * z1) / (1.0 - c.p * z1); };
    auto biquad = [&](const Biquad& c) {
        return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    };
    const std::complex<double> h = onePole(freezegate::highPass50Hz, -1.0) * biquad(kWeightingShelf)
                                 * biquad(kWeightingHighPass) * onePole(freezegate::lowPass5kHz, 1.0);
    const double theta = std::arg(h);
    const double meanMagnitude = std::abs(h) * (std::fabs(std::sin(theta)) + std::fabs(std::cos(theta))) / 2.0;
    return 2.0 * meanMagnitude / (std::pow(10.0, 15.0 / 20.0) * freezeThresholdGain);
}

// The gate opens while the fast level is above the fixed floor 0.1 and above
// 0.707 of the slow level less 0.01, so after a loud passage a quieter one has
// to come within about 3 dB of it before the gate opens again. Each case holds
// a loud level for 8 s, then drops to a second level; 5 to 10 ms after the
// drop the fast level has settled and the slow one has fallen by less than
// 2 % of the drop.
TEST(FreezeGate, OpensAboveTheFloorAndAbove0707OfTheSlowLevel)
{
    struct Case
    {
        double loud; // gate levels
        double after;
        bool open;
    };
    const Case cases[] = {
        // Steady programme: the floor alone decides.
        { 0.097, 0.097, false }, { 0.103, 0.103, true },
        // After a passage only a little above the floor, the floor still decides.
        { 0.15, 0.097, false }, { 0.15, 0.103, true },
        // Near the floor the 0.01 counts: 0.707 x 0.5 - 0.01 = 0.3435.
        { 0.5, 0.33, false }, { 0.5, 0.355, true },
        // Far above it the threshold is 0.707 of the loud level.
        { 400.0, 0.69 * 400.0, false }, { 400.0, 0.698 * 400.0, false }, { 400.0, 0.715 * 400.0, true },
        { 400.0, 0.73 * 400.0, true },
    };
    const double threshold = 0.0002;
    const double unitLevel = quarterRateGateLevel(threshold);
    for (const Case& c : cases)
    {
        GateRun gate;
        long n = 0;
        for (; n < 8 * 48000; ++n)
            gate.step(coretest::sine(12000.0, n, c.loud / unitLevel), threshold);
        const long drop = n;
        int openSamples = 0;
        for (; n < drop + 480; ++n)
        {
            const FreezeGateOutput out = gate.step(coretest::sine(12000.0, n, c.after / unitLevel), threshold);
            if (n >= drop + 240)
                openSamples += out.gateOpen == 1.0 ? 1 : 0;
        }
        EXPECT_EQ(openSamples, c.open ? 240 : 0) << "from " << c.loud << " to " << c.after;
    }
}

TEST(KWeightingFilter, MatchesTheBs1770Response)
{
    struct Case
    {
        double frequency;
        double expectedDb;
        double tolerance;
    };
    const Case cases[] = { { 997.0, 0.691, 0.01 }, { 5000.0, 3.9, 0.2 }, { 100.0, -1.13, 0.05 } };
    for (const Case& c : cases)
    {
        KWeightingFilter k {};
        setupKWeightingFilter(k, 48000.0);
        const double peak = coretest::settledPeak(
            [&](long n) { return stepKWeightingFilter(k, coretest::sine(c.frequency, n), 0.0, 48000.0).left; }, 48000,
            4800);
        EXPECT_NEAR(coretest::toDb(peak), c.expectedDb, c.tolerance) << c.frequency;
    }
}
// The block step runs each channel's filters in a lane of its own. On inputs that reach every
// corner of that arithmetic (signed zeros, subnormals, huge values, infinities, NaN on one
// channel only) it must give the one-sample step's outputs and states, whatever the block length.
TEST(FreezeGate, BlockStepGivesTheOneSampleStepsOutputsOnEdgeInputs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double specials[] = { 0.0, -0.0, 4e-320, -4e-320, 1e300, -1e300, 0.25, -0.5,
                                std::numeric_limits<double>::infinity(), nan };
    std::vector<InputStageOutput> frames;
    for (int side = 0; side < 2; ++side)
        for (double special : specials)
            for (int i = 0; i < 5; ++i)
            {
                const double ordinary = 0.2 * std::sin(0.3 * static_cast<double>(frames.size()));
                InputStageOutput f {};
                f.frameOutput = side == 0 ? StereoSample { special, ordinary } : StereoSample { ordinary, special };
                frames.push_back(f);
            }
    // The bits, with every NaN alike: which of two NaN operands an addition or a product passes
    // on, and so the sign of the NaN, is the compiler's choice of operand order, which differs
    // between optimisation levels and instrumented builds, in the one-sample step as much as in
    // the block. The gate reads its filters only through magnitudes and comparisons, so a NaN's
    // sign decides nothing.
    const auto bitsOf = [](double x) {
        std::uint64_t bits;
        const double value = std::isnan(x) ? std::numeric_limits<double>::quiet_NaN() : x;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    for (bool baselineOnly : { false, true })
        for (int blockLength : { 1, 2, 3, 64 })
        {
            SCOPED_TRACE(testing::Message() << "block " << blockLength << (baselineOnly ? ", baseline form" : ""));
            const BaselineFormsChoice forms(baselineOnly);
            GateRun block;
            GateRun reference;
            // Detection enabled from the start, so that the frames reach the filters.
            block.state->detectionEnable = reference.state->detectionEnable = 0.45;
            for (std::size_t start = 0; start < frames.size(); start += static_cast<std::size_t>(blockLength))
            {
                const int count =
                    static_cast<int>(std::min(frames.size() - start, static_cast<std::size_t>(blockLength)));
                FreezeGateOutput out[64];
                stepFreezeGateBlock(*block.state, frames.data() + start, thresholdMinus30, out, count);
                for (int n = 0; n < count; ++n)
                {
                    const FreezeGateOutput expected = stepFreezeGate(
                        *reference.state, frames[start + static_cast<std::size_t>(n)].frameOutput, thresholdMinus30);
                    SCOPED_TRACE(testing::Message() << "sample " << start + static_cast<std::size_t>(n));
                    ASSERT_EQ(out[n].gateOpen, expected.gateOpen);
                    ASSERT_EQ(out[n].aboveFloor, expected.aboveFloor);
                    ASSERT_EQ(out[n].openIndicator, expected.openIndicator);
                    ASSERT_EQ(out[n].freezeFlag, expected.freezeFlag);
                    ASSERT_EQ(out[n].pauseFlag, expected.pauseFlag);
                }
                for (int c = 0; c < 2; ++c)
                {
                    ASSERT_EQ(bitsOf(block.state->highPass50[c]), bitsOf(reference.state->highPass50[c])) << c;
                    ASSERT_EQ(bitsOf(block.state->lowPass5k[c]), bitsOf(reference.state->lowPass5k[c])) << c;
                    const KWeightingFilter& blockWeighting = block.state->kWeighting;
                    const KWeightingFilter& referenceWeighting = reference.state->kWeighting;
                    ASSERT_EQ(bitsOf(blockWeighting.stage1State.w1[c]), bitsOf(referenceWeighting.stage1State.w1[c])) << c;
                    ASSERT_EQ(bitsOf(blockWeighting.stage1State.w2[c]), bitsOf(referenceWeighting.stage1State.w2[c])) << c;
                    ASSERT_EQ(bitsOf(blockWeighting.stage2State.w1[c]), bitsOf(referenceWeighting.stage2State.w1[c])) << c;
                    ASSERT_EQ(bitsOf(blockWeighting.stage2State.w2[c]), bitsOf(referenceWeighting.stage2State.w2[c])) << c;
                }
                ASSERT_EQ(bitsOf(block.state->slowLowPass), bitsOf(reference.state->slowLowPass));
                ASSERT_EQ(bitsOf(block.state->fastLowPass), bitsOf(reference.state->fastLowPass));
            }
        }
}
} // namespace
