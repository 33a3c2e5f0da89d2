// How much the output stage reduces for a given running maximum of the
// required reduction, and its transient hold.
#include "engine/core/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tarsine;

namespace
{
std::unique_ptr<OutputStageState> makeOutputStage()
{
    auto state = std::make_unique<OutputStageState>();
    initialiseOutputStage(*state);
    return state;
}

// A steady running maximum M gives the reduction X = 20 log10(max(1.035142 M, 1))
// dB and, once both windows are full, the divisor 10^(X/20) x 0.4825 + 0.518:
// 1.0005 without reduction, and a little less than the reduction itself above.
// 0.05 and 0.1 dB need running maxima of 0.972 and 0.977, just above the 0.966 where
// reduction starts: a full window of them must not pass for quiet.
TEST(OutputStage, SteadyReductionGivesTheStatedDivisor)
{
    const double reductionsDb[] = { -6.0, -0.01, 0.0, 0.05, 0.1, 0.5, 3.0, 6.0, 12.0, 20.0 };
    for (double x : reductionsDb)
    {
        auto state = makeOutputStage();
        const double m = std::pow(10.0, x / 20.0) / 1.035142166679344;
        double divisor[2] {};
        for (int n = 0; n < 4800; ++n)
        {
            const double mm[2] = { m, m };
            stepGainSmoothing(*state, mm, divisor);
        }
        const double expected = std::pow(10.0, std::max(x, 0.0) / 20.0) * 0.4825 + 0.518;
        EXPECT_NEAR(divisor[0], expected, 1e-9 * expected) << x << " dB";
        EXPECT_NEAR(divisor[1], expected, 1e-9 * expected) << x << " dB";
    }
}

// Under a sustained reduction the offset climbs towards it by 1 % of the
// remaining distance per sample until it is within 0.3 dB, then falls back.
TEST(OutputStage, OffsetClimbsByOnePercentPerSampleToWithin03Decibel)
{
    const double reductionsDb[] = { 3.0, 6.0, 12.0, 20.0 };
    for (double x : reductionsDb)
    {
        auto state = makeOutputStage();
        const double m = std::pow(10.0, x / 20.0) / 1.035142166679344;
        const double mm[2] = { m, m };
        double divisor[2];
        // Both windows full, so the reduction is steady at x from here on;
        // initialisation then sets the offset back to 0 and keeps the histories.
        for (int n = 0; n < 2 * OutputStageState::reductionTaps; ++n)
            stepGainSmoothing(*state, mm, divisor);
        initialiseOutputStage(*state);
        const double start = state->reductionOffset[0];
        ASSERT_EQ(start, 0.0);

        int steps = 0;
        double highest = start;
        while (x - state->reductionOffset[0] > 0.3 && steps < 10000)
        {
            stepGainSmoothing(*state, mm, divisor);
            highest = std::max(highest, state->reductionOffset[0]);
            ++steps;
        }
        const double expected = std::ceil(std::log(0.3 / (x - start)) / std::log(0.99));
        EXPECT_NEAR(steps, expected, 1.0) << x << " dB";
        for (int n = 0; n < 50; ++n)
        {
            stepGainSmoothing(*state, mm, divisor);
            highest = std::max(highest, state->reductionOffset[0]);
        }
        EXPECT_LT(highest, x - 0.3 + 0.01 * 0.3 + 1e-9) << x << " dB";
        EXPECT_LT(state->reductionOffset[0], highest) << "falls back once within 0.3 dB, " << x << " dB";
    }
}

// A sudden step in the reduction curve (a running maximum that jumps so far
// that the reduction rises by tens of dB from one sample to the next, which
// only absurd input bursts produce) trips the
// transient hold: the flag jumps to 1, and while it stays above 0.84 (7
// samples, falling by 2.5 % of its value per sample) each sample's total
// reduction is carried into the next sample's reduction. The flag can jump
// again only once it has fallen below 0.7. Ordinary jumps never trip it.
TEST(OutputStage, TransientHoldCarriesTheReductionForSevenSamples)
{
    struct Case
    {
        double jumpTo;
        bool trips;
    };
    // From 1e-5, the detector's 7 dB condition on the high-passed reduction
    // curve is first met by a jump to about 2.66e7.
    const Case cases[] = {
        { 10.0, false }, { 1e6, false }, { 2.2e7, false }, { 3.2e7, true }, { 1e8, true }, { 1e10, true }, { 1e15, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.jumpTo);
        auto state = makeOutputStage();
        constexpr int taps = OutputStageState::reductionTaps;
        std::vector<double> history(taps, 0.0); // newest first
        double previousHold = 0.0;
        int stretch = 0;
        int gap = 1000;
        int stretches = 0;
        for (int n = 0; n < 3000; ++n)
        {
            const double m = n >= 1000 ? c.jumpTo : 1e-5;
            std::rotate(history.rbegin(), history.rbegin() + 1, history.rend());
            history[0] = m;
            double averaged = 0.0;
            for (int k = 0; k < taps; ++k)
                averaged += generated::reductionWindow[k] * history[static_cast<std::size_t>(k)];
            const double reductionDb = 20.0 * std::log10(std::max(averaged * 1.035142166679344, 1.0));

            const double mm[2] = { m, m };
            double divisor[2];
            stepGainSmoothing(*state, mm, divisor);
            const double hold = state->reductionHold[0];
            if (hold > 0.0)
            {
                if (stretch == 0)
                {
                    ++stretches;
                    EXPECT_GE(gap, 8) << "the flag must fall below 0.7 before it jumps again, at " << n;
                }
                // Within a stretch the total is this sample's reduction plus the
                // one carried in; its first sample may still carry the smoothed
                // tail of an earlier stretch.
                if (stretch == 0)
                {
                    EXPECT_GE(hold, reductionDb) << n;
                }
                else
                {
                    EXPECT_NEAR(hold, reductionDb + previousHold, 1e-9 * hold) << n;
                }
                ++stretch;
                gap = 0;
            }
            else
            {
                if (stretch > 0)
                {
                    EXPECT_EQ(stretch, 7) << "held stretch ending at " << n;
                }
                stretch = 0;
                ++gap;
            }
            previousHold = hold;
        }
        EXPECT_EQ(stretches > 0, c.trips);
    }
}
} // namespace
