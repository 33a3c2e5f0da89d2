#include "CoreTestSupport.h"

#include "engine/core/FreezeGate.h"

#include <gtest/gtest.h>

#include <memory>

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

// After a long loud passage the gate opens again only while the fast level is
// above 0.707 of the slow level (less 0.01). The tone sits at a quarter of the sample rate, where the one-pole
// low-passes of the detector null the rectified ripple, so the fast level is
// steady and the comparison is sharp. A low threshold puts the loud level far
// above the floor, where the 0.01 term no longer matters.
TEST(FreezeGate, AfterALoudPassageTheGateReopensAbove0707OfTheSlowLevel)
{
    struct Case
    {
        double dropTo; // level after the drop, as a fraction of the loud level
        bool open;
    };
    const Case cases[] = {
        { 0.60, false }, { 0.69, false }, { 0.698, false }, { 0.715, true }, { 0.73, true }, { 0.9, true },
    };
    for (const Case& c : cases)
    {
        GateRun gate;
        const double threshold = 0.0002;
        long n = 0;
        for (; n < 8 * 48000; ++n)
        {
            const FreezeGateOutput out = gate.step(coretest::sine(12000.0, n, 0.8), threshold);
            ASSERT_TRUE(n < 5 * 48000 || out.gateOpen == 1.0) << n;
        }
        // The fast level settles within a few milliseconds; the slow one has
        // fallen by less than 1 % of the drop 10 ms after it.
        const long drop = n;
        int openSamples = 0;
        for (; n < drop + 480; ++n)
        {
            const FreezeGateOutput out = gate.step(coretest::sine(12000.0, n, 0.8 * c.dropTo), threshold);
            if (n >= drop + 240)
                openSamples += out.gateOpen == 1.0 ? 1 : 0;
        }
        EXPECT_EQ(openSamples, c.open ? 240 : 0) << "drop to " << c.dropTo;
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
} // namespace
