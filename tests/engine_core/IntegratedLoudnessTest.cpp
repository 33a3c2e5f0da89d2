#include "engine/core/IntegratedLoudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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

// After a drop in level the long window's mean falls by a quarter of the window at each
// read-out, and the reading would fall with it; it is held instead at 0.85 of the rms
// follower, which trails the mean and lets go over about half a second. Both the step and
// the block form.
TEST(IntegratedLoudness, AfterADropTheReadingIsHeldAt085OfTheRmsFollower)
{
    for (const bool blockForm : { false, true })
    {
        IntegratedRun r;
        const auto step = [&](double momentary) {
            const double target = 0.316228;
            r.result = blockForm ? stepIntegratedLoudnessBlock(*r.state, &momentary, &target, r.counter, 1)
                                 : stepIntegratedLoudness(*r.state, momentary, target, r.counter);
            r.counter = r.counter + 1 == readPeriod ? 0 : r.counter + 1;
        };
        for (long n = 0; n < 110 * 4800; ++n)
            step(-3.0);
        ASSERT_NEAR(r.result, -3.0, 1e-9);

        long heldSteps = 0;
        double firstHeld = 0.0;
        int mismatches = 0;
        for (long n = 0; n < 6 * readPeriod; ++n)
        {
            const double follower = r.state->rmsFollower;
            step(-40.0);
            const double held = 20.0 * std::log10(0.85 * follower);
            if (held <= 20.0 * std::log10(std::sqrt(r.state->average)))
                continue;
            if (heldSteps++ == 0)
                firstHeld = r.result;
            if (std::fabs(r.result - held) > 0.05 + 1e-9 && mismatches++ < 5)
                ADD_FAILURE() << (blockForm ? "block form" : "step form") << ", " << n << " steps after the drop: "
                              << r.result << " LUFS where the hold is " << held;
        }
        EXPECT_GT(heldSteps, 24000) << "the hold was the reading for less than half a second";
        EXPECT_GT(firstHeld, -40.0 + 20.0) << "the hold held the reading well above the new level";
        EXPECT_NEAR(r.result, -40.0, 1e-9) << (blockForm ? "block form" : "step form");
    }
}

TEST(IntegratedLoudness, ResultIsRoundedToATenth)
{
    IntegratedRun r;
    r.run(5 * readPeriod, -23.04);
    EXPECT_NEAR(r.result, -23.0, 1e-9);
    EXPECT_NEAR(r.result * 10.0, std::round(r.result * 10.0), 1e-9);
}

// Bit for bit, except that any two values that are not numbers match: which of two such
// operands an addition passes on depends on the order the compiler gives them.
bool sameValue(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0 || (std::isnan(a) && std::isnan(b));
}

// The block form against the step form, from one state, over programme that changes every
// 4800 steps as the meter's does. The averager settles within a few steps of a read-out or a
// switch of its factor, and the block form then skips it: a missed change of the mean square
// or of the factor leaves its average behind.
TEST(IntegratedLoudness, BlocksGiveWhatSingleStepsGive)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Segment
    {
        long steps; // a multiple of 4800
        double momentary;
        double target;
    };
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        std::vector<int> lengths; // cycled through
    };
    const Case cases[] = {
        // Three read-outs of a rising level, each a new mean square for the settled averager.
        { "ReadOuts",
          { { 4800 * 30, -30.0, 0.316228 }, { 4800 * 40, -20.0, 0.316228 }, { 4800 * 2, -25.0, 0.316228 } },
          { 64, 37, 1, 13 } },
        // The gate at its threshold and below, silence, and values that are not numbers.
        { "GateEdges",
          { { 4800 * 3, -70.0, 0.316228 },
            { 4800 * 3, -69.99999999999999, 0.316228 },
            { 4800 * 3, -inf, 0.316228 },
            { 4800 * 3, inf, 0.316228 },
            { 4800 * 3, -20.0, nan },
            { 4800 * 3, -20.0, -inf },
            { 4800 * 25, nan, 0.316228 } },
          { 64, 63, 2 } },
        // A low target lets the follower settle and the factor switch to the long memory; a
        // high one switches it back.
        { "FactorSwitches",
          { { 4800 * 320, -20.0, 0.05 }, { 4800 * 5, -23.0, 0.5 } },
          { 64 } },
    };
    for (const Case& c : cases)
    {
        IntegratedRun single;
        IntegratedRun blocked;
        double momentary[64];
        double target[64];
        size_t nextLength = 0;
        long mismatches = 0;
        long step = 0;
        const auto segmentAt = [&](long n) -> const Segment& {
            for (const Segment& segment : c.segments)
            {
                if (n < segment.steps)
                    return segment;
                n -= segment.steps;
            }
            return c.segments.back();
        };
        long total = 0;
        for (const Segment& segment : c.segments)
            total += segment.steps;
        bool switchedToLongMemory = false;
        while (step < total && mismatches < 5)
        {
            const int count =
                static_cast<int>(std::min<long>(c.lengths[nextLength++ % c.lengths.size()], total - step));
            for (int i = 0; i < count; ++i)
            {
                const Segment& segment = segmentAt(step + i);
                momentary[i] = segment.momentary;
                target[i] = segment.target;
                single.result = stepIntegratedLoudness(*single.state, momentary[i], target[i], single.counter);
                single.counter = single.counter + 1 == readPeriod ? 0 : single.counter + 1;
            }
            blocked.result = stepIntegratedLoudnessBlock(*blocked.state, momentary, target, blocked.counter, count);
            for (int i = 0; i < count; ++i)
                blocked.counter = blocked.counter + 1 == readPeriod ? 0 : blocked.counter + 1;
            step += count;
            switchedToLongMemory = switchedToLongMemory || single.state->factorInUse > 0.5;

            const IntegratedLoudnessState& a = *single.state;
            const IntegratedLoudnessState& b = *blocked.state;
            const double expected[] = { single.result, a.average,      a.averagerWeight, a.rmsFollower,
                                        a.trackedLevel, a.gatedLevel,  a.longWindowRms,  a.targetChangeState };
            const double actual[] = { blocked.result, b.average,      b.averagerWeight, b.rmsFollower,
                                      b.trackedLevel, b.gatedLevel,  b.longWindowRms,  b.targetChangeState };
            for (int v = 0; v < 8; ++v)
                if (! sameValue(actual[v], expected[v]))
                {
                    ADD_FAILURE() << c.name << ", after step " << step << ", value " << v << ": " << actual[v]
                                  << " against " << expected[v];
                    ++mismatches;
                }
        }
        if (std::string(c.name) == "FactorSwitches")
        {
            EXPECT_TRUE(switchedToLongMemory) << "the case no longer reaches the long memory";
        }
    }
}
} // namespace
