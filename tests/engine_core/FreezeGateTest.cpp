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
