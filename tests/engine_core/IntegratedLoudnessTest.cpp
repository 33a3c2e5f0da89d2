#include "engine/core/IntegratedLoudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tarsine;

namespace
{
constexpr double minusInfinity = -INFINITY;
constexpr int readPeriod = 102400;

// Drives the stage alone, with its own long-window counter.
struct IntegratedRun
{
    std::unique_ptr<IntegratedLoudnessState> state = std::make_unique<IntegratedLoudnessState>();
    int counter = 0;
    double result = 0.0;

    IntegratedRun() { resetIntegratedLoudness(*state); }

    void run(long steps, double momentary, double target = 0.316228)
    {
        for (long i = 0; i < steps; ++i)
        {
            result = stepIntegratedLoudness(*state, momentary, target, counter);
            counter = counter + 1 == readPeriod ? 0 : counter + 1;
        }
    }
};

TEST(IntegratedLoudness, SilenceReadsMinus80)
{
    IntegratedRun r;
    r.run(450000, minusInfinity);
    EXPECT_EQ(r.result, -80.0);
    EXPECT_EQ(r.state->gatedLevel, 0.0);
    EXPECT_EQ(r.state->longWindowRms, 0.0);
}

TEST(IntegratedLoudness, ConstantProgrammeReadsItsLoudnessOnceTheWindowIsFull)
{
    IntegratedRun r;
    r.run(4 * readPeriod, -20.0);
    EXPECT_LT(r.result, -20.5) << "the window still holds the silence before the programme";

    r.run(10, -20.0);
    EXPECT_NEAR(r.state->longWindowRms, 0.1, 1e-12);
    EXPECT_NEAR(r.result, -20.0, 1e-9);
}

TEST(IntegratedLoudness, HoldsTheLastGatedLevelWhenTheProgrammeStops)
{
    IntegratedRun r;
    r.run(5 * readPeriod, -20.0);
    ASSERT_NEAR(r.result, -20.0, 1e-9);

    r.run(6 * readPeriod, minusInfinity);
    EXPECT_NEAR(r.state->gatedLevel, 0.1, 1e-15);
    EXPECT_NEAR(r.result, -20.0, 1e-9);
}

TEST(IntegratedLoudness, AbsoluteGatePassesLevelsAboveMinus70LufsOnly)
{
    // A programme at a steady momentary loudness, optionally after a passage at
    // -20 LUFS: above -70 LUFS the new level is taken in, below it the level
    // held before (or nothing, from the start) keeps feeding the long window.
    struct Case
    {
        double before; // LUFS of the first passage, or minus infinity for none
        double level;
        double expected;
    };
    const Case cases[] = {
        { minusInfinity, -65.0, -65.0 },
        { minusInfinity, -69.8, -69.8 },
        { minusInfinity, -70.2, -80.0 },
        { -20.0, -62.0, -62.0 },
        { -20.0, -69.8, -69.8 },
        { -20.0, -70.2, -20.0 },
    };
    for (const Case& c : cases)
    {
        IntegratedRun r;
        r.run(5 * readPeriod, c.before);
        r.run(8 * readPeriod, c.level);
        EXPECT_NEAR(r.result, c.expected, 1e-9) << c.before << " then " << c.level;
    }
}

// The relative gate passes levels within 10 dB of the tracked level, which
// jumps up at once and falls by a ten-thousandth of its distance per step.
TEST(IntegratedLoudness, SuddenDropOfMoreThan10DbClosesTheRelativeGateUntilTheTrackedLevelFalls)
{
    struct Case
    {
        double drop; // dB below -20 LUFS
        bool passesAtOnce;
    };
    const Case cases[] = { { 3.0, true }, { 9.5, true }, { 10.5, false }, { 15.0, false }, { 40.0, false } };
    for (const Case& c : cases)
    {
        IntegratedRun r;
        r.run(1000, -20.0);
        ASSERT_NEAR(r.state->gatedLevel, 0.1, 1e-15);

        const double quieter = std::pow(10.0, (-20.0 - c.drop) / 20.0);
        r.run(100, -20.0 - c.drop);
        EXPECT_NEAR(r.state->gatedLevel, c.passesAtOnce ? quieter : 0.1, 1e-12) << c.drop;

        // Once the tracked level has fallen to within 10 dB, the new level passes.
        r.run(60000, -20.0 - c.drop);
        EXPECT_NEAR(r.state->gatedLevel, quieter, 1e-12) << c.drop;
    }
}

TEST(IntegratedLoudness, LowTargetSwitchesToTheLongAverage)
{
    // A target under -20 LUFS: the target follower settles, so the average
    // keeps a long memory; a higher target keeps it short.
    IntegratedRun low;
    low.run(200000, -20.0, 0.05);
    EXPECT_GT(low.state->targetChangeState, 0.1) << "still settling";
    low.run(1300000, -20.0, 0.05);
    EXPECT_EQ(low.state->targetFollower, low.state->previousTargetFollower);
    EXPECT_LT(low.state->targetChangeState, 0.1);

    IntegratedRun high;
    high.run(200000, -20.0, 0.316228);
    EXPECT_GT(high.state->targetChangeState, 0.1);
}

TEST(IntegratedLoudness, ResultIsRoundedToATenth)
{
    IntegratedRun r;
    r.run(5 * readPeriod, -23.04);
    EXPECT_NEAR(r.result, -23.0, 1e-9);
    EXPECT_NEAR(r.result * 10.0, std::round(r.result * 10.0), 1e-9);
}
} // namespace
