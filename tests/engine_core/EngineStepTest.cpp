/*
 * Tests the engine's per-sample step: control defaults, generator start values, how loudness is
 * published, what a second initialisation resets, counter wrap, target smoothing, bit-exact
 * repeatability, and when control stores take effect. Each test writes inputL and inputR, calls
 * stepEngine and then reads the outputs, the atomics or the internal fields. A makeEngine result
 * is initialised before it is first stepped.
 */
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tarsine;

namespace
{
using coretest::makeEngine;

bool isMinusInfinity(double x)
{
    // True only for negative infinity; NaN and positive infinity give false.
    return std::isinf(x) && x < 0.0;
}

TEST(EngineState, ControlValuesStartAtTheirDefaults)
{
    auto e = makeEngine();
    // Exact equality: each default must equal the literal bit for bit.
    EXPECT_EQ(e->lufsTargetGain.load(), 0.316228);
    EXPECT_EQ(e->driveGain.load(), 15.0);
    EXPECT_EQ(e->densityAmount.load(), 0.4);
    EXPECT_EQ(e->detailAmount.load(), 0.0);
    EXPECT_EQ(e->lowsGain.load(), 1.0);
    EXPECT_EQ(e->highsGain.load(), 1.0);
    EXPECT_EQ(e->freezeThresholdGain.load(), 0.03162);
    EXPECT_EQ(e->masterOutGain.load(), 1.0);
    EXPECT_EQ(e->truePeakGain.load(), 0.891251);
    EXPECT_EQ(e->codecChoice.load(), 1.0);
}

TEST(EngineState, GeneratorsStartWithTheSameDraw)
{
    auto e = makeEngine();
    for (int g = 0; g < 5; ++g)
    {
        // All five generators start from the same state and the same first draw.
        EXPECT_NEAR(e->randomDraw[g], -0.5620816273438193, 1e-15) << g;
        EXPECT_EQ(e->randomState[g], 470211272u) << g;
    }
}

TEST(EngineStep, SilencePublishesZeroThenMinusInfinityOnEvenSteps)
{
    auto e = makeEngine();
    // First step publishes 0 for both values, the second holds them, and the third publishes minus
    // infinity for silence.
    stepEngine(*e);
    EXPECT_EQ(e->momentaryLoudness.load(), 0.0);
    EXPECT_EQ(e->shortTermLoudness.load(), 0.0);
    stepEngine(*e);
    EXPECT_EQ(e->momentaryLoudness.load(), 0.0) << "odd steps hold";
    stepEngine(*e);
    EXPECT_TRUE(isMinusInfinity(e->momentaryLoudness.load()));
    EXPECT_TRUE(isMinusInfinity(e->shortTermLoudness.load()));
}

// The published momentary value is the rounded meter value of two steps
// earlier, refreshed on even steps only.
TEST(EngineStep, MomentaryLoudnessLagsTheMeterByTwoStepsOnEvenSteps)
{
    auto e = makeEngine();
    std::vector<double> published;
    std::vector<double> meter;
    for (long n = 0; n < 3 * 48000; ++n)
    {
        e->inputL = e->inputR = coretest::sine(1000.0, n, 0.5);
        stepEngine(*e);
        published.push_back(e->momentaryLoudness.load());
        // Rounded to one decimal, as the published value is: -23.04 gives round(-230.4) × 0.1 =
        // -23.0.
        meter.push_back(std::round(10.0 * e->loudnessMeter.momentary.value) * 0.1);
    }

    long changes = 0;
    // Starts at 2 because the value published at step n comes from meter[n - 2].
    for (size_t n = 2; n < published.size(); ++n)
    {
        // Odd indices must repeat the previous value.
        if (n % 2 == 1)
        {
            ASSERT_EQ(published[n], published[n - 1]) << n;
            continue;
        }
        const double expected = meter[n - 2];
        if (isMinusInfinity(expected))
            ASSERT_TRUE(isMinusInfinity(published[n])) << n;
        else
            ASSERT_EQ(published[n], expected) << n;
        changes += published[n] != published[n - 1] ? 1 : 0;
    }
    // More than five changes shows that the published value actually moves, so a constant output
    // cannot pass.
    EXPECT_GT(changes, 5);
}

TEST(EngineStep, SecondInitialisationRestartsCountersButNotTheSampleCounterOrTargetSmoother)
{
    auto e = makeEngine();
    for (int n = 0; n < 12345; ++n)
    {
        e->inputL = e->inputR = coretest::sine(300.0, n, 0.3);
        stepEngine(*e);
    }
    // Captured before reinitialising, to show that the smoother keeps its state.
    const double smoothed = e->smoothedLufsTarget;
    initializeEngine(*e);

    EXPECT_EQ(e->sampleCounter, 12345u);
    EXPECT_EQ(e->smoothedLufsTarget, smoothed);
    EXPECT_EQ(e->stepParity, 0);
    EXPECT_EQ(e->frameCounter, 0);
    EXPECT_EQ(e->longWindowCounter, 0);
    EXPECT_EQ(e->meterFeedRamp, 0.0);
    // The momentary FIFO count restarts at 2.
    EXPECT_EQ(e->momentaryFifo.count, 2);

    stepEngine(*e);
    // After reinitialising, the first step publishes 0 again, as a fresh engine does.
    EXPECT_EQ(e->momentaryLoudness.load(), 0.0);
    EXPECT_EQ(e->sampleCounter, 12346u);
}

TEST(EngineStep, SampleCounterWrapsToZero)
{
    auto e = makeEngine();
    // Largest 32-bit unsigned value; one more step must wrap the counter to 0.
    e->sampleCounter = 4294967295u;
    stepEngine(*e);
    EXPECT_EQ(e->sampleCounter, 0u);
}

TEST(EngineStep, TargetSmootherSettlesOnTheTarget)
{
    auto e = makeEngine();
    e->lufsTargetGain.store(0.1);
    for (int n = 0; n < 2 * 48000; ++n)
        stepEngine(*e);
    // After two seconds the smoother must sit within 1e-9 of the stored target.
    EXPECT_NEAR(e->smoothedLufsTarget, 0.1, 1e-9);
}

std::vector<double> runProgramme(EngineState& e, long steps)
{
    std::vector<double> out;
    out.reserve(static_cast<size_t>(2 * steps));
    for (long n = 0; n < steps; ++n)
    {
        // Level swings between 0.05 and 0.55 at 0.7 Hz, and the two channels carry different
        // tones.
        const double level = 0.3 + 0.25 * std::sin(2.0 * coretest::pi * 0.7 * static_cast<double>(n) / 48000.0);
        e.inputL = coretest::sine(110.0, n, level) + coretest::sine(2300.0, n, 0.2 * level);
        e.inputR = coretest::sine(170.0, n, level) + coretest::sine(7100.0, n, 0.1);
        stepEngine(e);
        // Output is interleaved as left, right per step.
        out.push_back(e.outputL);
        out.push_back(e.outputR);
    }
    return out;
}

bool bitIdentical(const std::vector<double>& a, const std::vector<double>& b)
{
    // memcmp also tells -0.0 from 0.0 and matches NaNs, which == does not.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(EngineStep, TwoFreshEnginesGiveBitIdenticalOutput)
{
    auto a = makeEngine();
    auto b = makeEngine();
    const auto outA = runProgramme(*a, 60000);
    const auto outB = runProgramme(*b, 60000);
    EXPECT_TRUE(bitIdentical(outA, outB));

    double energy = 0.0;
    for (double x : outA)
        energy += x * x;
    // Total energy above 1 rules out a silent output passing the identity check.
    EXPECT_GT(energy, 1.0) << "the programme reaches the output";
}

// The core limits the factors of Lows and Highs to exactly 1.
TEST(EngineStep, LowsAndHighsLeaveTheOutputUnchanged)
{
    auto reference = makeEngine();
    const auto expected = runProgramme(*reference, 60000);

    // Each pair is Lows, Highs; every setting must give output bit-identical to the defaults.
    const double settings[][2] = { { 0.501187, 1.0 }, { 1.995262, 1.0 }, { 1.0, 0.501187 }, { 1.0, 1.995262 },
                                   { 0.7, 1.4 } };
    for (const auto& s : settings)
    {
        auto e = makeEngine();
        e->lowsGain.store(s[0]);
        e->highsGain.store(s[1]);
        EXPECT_TRUE(bitIdentical(runProgramme(*e, 60000), expected)) << s[0] << ", " << s[1];
    }
}

TEST(EngineStep, ControlValueWrittenDuringAStepActsFromTheNextStep)
{
    auto e = makeEngine();
    stepEngine(*e);
    e->driveGain.store(3.0);
    // A store made after a step reaches the controls snapshot only on the next stepEngine.
    EXPECT_EQ(e->controls.driveGain, 15.0);
    stepEngine(*e);
    EXPECT_EQ(e->controls.driveGain, 3.0);
}
} // namespace
