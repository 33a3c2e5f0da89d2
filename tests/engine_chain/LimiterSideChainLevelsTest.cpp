// The levels at which the limiter's side chain acts, checked on steady (DC)
// inputs, where every filter of the chain has settled to its DC gain and the
// allpass chain passes the level unchanged.
#include "engine/core/LimiterSideChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tarsine;

namespace
{
// DC gain of each 19 kHz elliptic low-pass: its 0.1 dB ripple below 0 dB.
const double lowPass19kDcGain = std::pow(10.0, -0.1 / 20.0);
// The gain staging's factors at unit start-up level and unit divisor.
constexpr double stagingGain = 0.316228 * 3.16228 * 1.7782794100389228;

struct SettledSideChain
{
    double limiterInput;
    double runningMaximum;
};

SettledSideChain settle(double x, double targetToCeiling)
{
    auto state = std::make_unique<LimiterSideChainState>();
    initialiseLimiterSideChain(*state);
    state->startRamp = 0.5; // the start-up ramp settled at 1
    LimiterSideChainOutput out {};
    for (int n = 0; n < 24000; ++n)
        out = stepLimiterSideChain(*state, x, x, 1.0, targetToCeiling, 0.0);
    EXPECT_EQ(out.limiterInput[0], out.limiterInput[1]);
    return { out.limiterInput[0], out.runningMaximum[0] };
}

// The second soft clip passes its input (scaled by 1.9) up to the threshold
// 0.79 x 3.16228 x targetToCeiling and holds it there above: the limiter input
// never exceeds 1.9 x that threshold, however hard the stage is driven.
TEST(LimiterSideChain, SoftClipHoldsTheLimiterInputAtItsThreshold)
{
    struct Case
    {
        double targetToCeiling;
        double x;
    };
    // Default target and ceiling give targetToCeiling 0.316228 / 0.891251.
    const Case cases[] = {
        { 0.05, 0.3 },  { 0.05, 1.3 },  { 0.05, 1.5 },  { 0.05, 20.0 },          //
        { 0.3548, 0.3 }, { 0.3548, 1.3 }, { 0.3548, 1.5 }, { 0.3548, 4.0 },       //
        { 1.0, 0.3 },   { 1.0, 1.38 },  { 1.0, 1.43 },  { 1.0, 3.0 },  { 1.0, 20.0 },
        { 0.01, 1.0 },  { 0.01, 20.0 }, // the factor is floored at 0.05
    };
    for (const Case& c : cases)
    {
        const double mv = std::max(c.targetToCeiling, 0.05);
        const double threshold = 0.79 * 3.16228 * mv;
        const double softClipInput = stagingGain * lowPass19kDcGain * c.x * mv;
        const double expected = 1.9 * lowPass19kDcGain * std::min(softClipInput, threshold);
        const SettledSideChain s = settle(c.x, c.targetToCeiling);
        EXPECT_NEAR(s.limiterInput, expected, 1e-6 * expected) << "target/ceiling " << c.targetToCeiling << ", x " << c.x;
    }
}

// The required reduction is max(6.5 dB x W - 0.5 dB, 1e-5), with W the peak
// measure, which for a steady input is the limiter input x 1.035142 (the
// measure's 0.966051 x 1.07152). The output stage starts to act once the
// required value passes 1/1.035142, at a limiter input of about 0.9256.
TEST(LimiterSideChain, RequiredReductionGrowsFromItsThresholdAt6Point5DbPerUnitPeak)
{
    const double xs[] = { 0.05, 0.14, 0.15, 0.2, 0.27, 0.2775, 0.2835, 0.29, 0.5, 1.0, 1.3 };
    for (double x : xs)
    {
        const SettledSideChain s = settle(x, 1.0);
        const double w = s.limiterInput * 0.966051 * 1.07152;
        const double expected = std::max(w * 2.113489039836647 - 1.0592537251772889, 1e-5);
        EXPECT_NEAR(s.runningMaximum, expected, 1e-6) << "limiter input " << s.limiterInput;
        const bool outputStageActs = s.runningMaximum * 1.035142166679344 > 1.0;
        EXPECT_EQ(outputStageActs, s.limiterInput > 0.9256) << "limiter input " << s.limiterInput;
    }
}
} // namespace
