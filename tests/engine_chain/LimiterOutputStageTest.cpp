#include "engine/core/LimiterSideChain.h"
#include "engine/core/Numeric.h"
#include "engine/core/OutputStage.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <deque>
#include <memory>
#include <vector>

using namespace tarsine;

using namespace testsignals;

namespace
{
TEST(RunningMaximum, HoldsASpikeForExactly32Samples)
{
    RunningMaximum queue;
    int held = 0;
    for (int t = 1; t <= 200; ++t)
    {
        const double m = pushRunningMaximum(queue, t == 50 ? 5.0 : 1e-5, t);
        if (m == 5.0)
            ++held;
        else
            ASSERT_EQ(m, 1e-5) << t;
    }
    EXPECT_EQ(held, 32);
}

// Sequences that take the queue through each of its paths; the falling runs longer
// than the window fill it completely, which is where an expired entry must leave
// before the new value is placed.
struct RunningMaximumCase
{
    const char* name;
    int length;
    int firstTime;
    double (*value)(int i);
};

// What the limiter asks of a bass tone's peaks: long runs that fall below the window.
double requiredFor50HzSine(int i)
{
    return std::max(std::fabs(sine(50.0, i + 1, 1.5)) * 2.113489039836647 - 1.0592537251772889, 1e-5);
}

const RunningMaximumCase runningMaximumCases[] = {
    { "one long falling run", 400, 1, [](int i) { return 1000.0 - i; } },
    { "falling runs of 33", 1000, 1, [](int i) { return 33.0 - i % 33; } },
    { "falling runs of 40", 1000, 1, [](int i) { return 40.0 - i % 40; } },
    { "one long rising run", 400, 1, [](int i) { return static_cast<double>(i); } },
    { "repeated values", 200, 1, [](int) { return 7.0; } },
    { "plateaus of repeats that rise and drop", 1000, 1, [](int i) { return static_cast<double>((i / 20) % 5); } },
    { "a single spike in silence", 200, 1, [](int i) { return i == 50 ? 5.0 : 1e-5; } },
    { "the required reduction of a 50 Hz sine of peak 1.5", 48000, 1, requiredFor50HzSine },
    { "one long falling run at late times", 400, 1000000, [](int i) { return 1000.0 - i; } },
};

TEST(RunningMaximum, EqualsTheLargestOfTheLast32ValuesAtEveryStep)
{
    for (const auto& testCase : runningMaximumCases)
    {
        RunningMaximum queue;
        std::deque<double> window;
        int wrong = 0;
        double largestError = 0.0;
        int largestCount = 0;
        for (int i = 0; i < testCase.length; ++i)
        {
            const double v = testCase.value(i);
            window.push_back(v);
            if (window.size() > RunningMaximum::span)
                window.pop_front();
            const double expected = *std::max_element(window.begin(), window.end());
            const double got = pushRunningMaximum(queue, v, testCase.firstTime + i);
            if (got != expected)
            {
                ++wrong;
                largestError = std::max(largestError, std::fabs(got - expected));
            }
            largestCount = std::max(largestCount, queue.count);
        }
        EXPECT_EQ(wrong, 0) << testCase.name << ": " << wrong << " of " << testCase.length
                            << " wrong, by up to " << largestError;
        EXPECT_LE(largestCount, RunningMaximum::span) << testCase.name;
    }
}

// The windowed form must give the queue's answer bit for bit, whatever the run lengths,
// also where the queue is no plain maximum: after a NaN, and around zeros of either sign.
TEST(RunningMaximum, RunsGiveTheQueuesAnswerBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto irregular = [nan, inf](int i) {
        switch (i % 97)
        {
        case 40: return nan;
        case 60: return 0.0;
        case 61: return -0.0;
        case 75: return -3.0;
        case 90: return inf;
        default: return 1e-5 + static_cast<double>((i * 37) % 23);
        }
    };
    const auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    const int runLengths[] = { 1, 64, 7, 31, 32, 33, 63, 2, 64, 64 };
    for (const auto& testCase : runningMaximumCases)
        for (int variant = 0; variant < 2; ++variant)
        {
            RunningMaximum queues[2];
            auto window = std::make_unique<RunningMaximumWindow>();
            int wrong = 0;
            int i = 0;
            for (int run = 0; i < testCase.length; ++run)
            {
                const int count = std::min(runLengths[run % 10], testCase.length - i);
                double values[64][2];
                double maxima[64][2];
                for (int j = 0; j < count; ++j)
                {
                    values[j][0] = testCase.value(i + j);
                    // The right channel turns irregular now and then in the second variant.
                    values[j][1] = variant == 1 && (i + j) > 200 ? irregular(i + j) : 2.0 * testCase.value(i + j);
                }
                runningMaxima(*window, values, count, maxima);
                for (int j = 0; j < count; ++j)
                    for (int c = 0; c < 2; ++c)
                        wrong += bits(maxima[j][c]) != bits(pushRunningMaximum(queues[c], values[j][c], i + j + 1)) ? 1 : 0;
                i += count;
            }
            EXPECT_EQ(wrong, 0) << testCase.name << ", variant " << variant;
        }
}

std::unique_ptr<LimiterSideChainState> makeLimiter()
{
    auto state = std::make_unique<LimiterSideChainState>();
    initialiseLimiterSideChain(*state);
    return state;
}

TEST(LimiterSideChain, SilenceNeedsNoReduction)
{
    auto state = makeLimiter();
    Noise noise;
    for (int n = 0; n < 5000; ++n)
    {
        const auto out = stepLimiterSideChain(*state, 0.0, 0.0, 1.0, 1.0, noise.next());
        ASSERT_EQ(out.runningMaximum[0], 1e-5);
        ASSERT_EQ(out.runningMaximum[1], 1e-5);
    }
}

TEST(LimiterSideChain, StartsFromAUnitDivisor)
{
    auto state = makeLimiter();
    EXPECT_EQ(state->levelerDivisor, 1.0);
}

std::unique_ptr<OutputStageState> makeOutputStage()
{
    auto state = std::make_unique<OutputStageState>();
    initialiseOutputStage(*state);
    return state;
}

TEST(OutputStage, WithoutReductionTheOutputIsTheDelayedInputScaled)
{
    auto state = makeOutputStage();
    Noise noise;
    std::vector<double> input;
    const double truePeak = 0.891251, master = 0.7;
    for (int n = 0; n < 2000; ++n)
    {
        const double y[2] = { 0.9 * noise.next(), 0.5 * noise.next() };
        input.push_back(y[0]);
        const double m[2] = { 0.5, 1e-5 }; // below 1/1.035142: no reduction
        double divisor[2];
        stepGainSmoothing(*state, m, divisor);
        double l = 0.0, r = 0.0;
        stepOutputStage(*state, y, divisor, truePeak, master, l, r);
        if (n < 138)
        {
            ASSERT_EQ(l, 0.0);
        }
        if (n >= 200)
        {
            ASSERT_NEAR(divisor[0], 1.0005, 1e-12);
            ASSERT_NEAR(l, input[static_cast<size_t>(n - 138)] * 0.977 / 1.0005 * truePeak * master, 1e-12) << n;
        }
    }
}

TEST(OutputStage, SteadyStretchShortcutsGiveExactlyTheFullSums)
{
    auto shortcut = makeOutputStage();
    auto full = makeOutputStage();
    Noise noise;
    int shortcutSteps = 0;
    for (int n = 0; n < 20000; ++n)
    {
        // Stretches without reduction, with light and with heavy reduction.
        const int phase = (n / 1500) % 3;
        const double base = phase == 0 ? 1e-5 : (phase == 1 ? 0.9 : 2.5);
        const double m[2] = { base * (1.0 + 0.05 * noise.next()), 1e-5 };
        full->quietReductionRun = 0; // never trust a steady stretch: always sum
        full->unitEnvelopeRun = 0;
        double d1[2], d2[2];
        stepGainSmoothing(*shortcut, m, d1);
        stepGainSmoothing(*full, m, d2);
        ASSERT_EQ(d1[0], d2[0]) << n;
        ASSERT_EQ(d1[1], d2[1]) << n;
        if (shortcut->quietReductionRun == OutputStageState::reductionTaps
            && shortcut->unitEnvelopeRun == OutputStageState::divisorTaps)
            ++shortcutSteps;
    }
    EXPECT_GT(shortcutSteps, 2000);
}

// A block that starts after a full quiet window skips its sums while every running maximum is
// at most 0.96 and every total too small to move the envelope. One sample inside the block that
// breaks either must bring the sums back for the whole block: at the limit and just above it,
// with a reduction, and with values that are not numbers or infinite. The reference sums every
// sample, one at a time.
TEST(OutputStage, QuietBlocksGiveTheFullSumsAroundASingleLouderSample)
{
    const double quiet = 0.96;
    const double cases[] = { quiet,
                             std::nextafter(quiet, 1.0),
                             1.2,
                             1e20,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity() };
    for (const double louder : cases)
        for (int channel = 0; channel < 2; ++channel)
        {
            auto blocks = makeOutputStage();
            auto full = makeOutputStage();
            constexpr int length = 64 * 60;
            constexpr int odd = 64 * 40 + 23; // well after the quiet window has filled
            std::vector<std::array<double, 2>> maxima(length, { 0.5, quiet });
            maxima[static_cast<size_t>(odd)][static_cast<size_t>(channel)] = louder;

            int wrong = 0;
            for (int n = 0; n < length; n += 64)
            {
                double divisor[64][2];
                stepGainSmoothingBlock(*blocks, reinterpret_cast<const double(*)[2]>(maxima[static_cast<size_t>(n)].data()),
                                       64, divisor);
                for (int i = 0; i < 64; ++i)
                {
                    full->quietReductionRun = 0;
                    full->unitEnvelopeRun = 0;
                    const double m[2] = { maxima[static_cast<size_t>(n + i)][0], maxima[static_cast<size_t>(n + i)][1] };
                    double d[2];
                    stepGainSmoothing(*full, m, d);
                    for (int c = 0; c < 2; ++c)
                        wrong += std::memcmp(&divisor[i][c], &d[c], sizeof(double)) != 0 ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << louder << " on channel " << channel;
            EXPECT_EQ(blocks->quietReductionRun, OutputStageState::reductionTaps) << louder;
            // The states the divisors have not shown yet.
            const double* const statesOfBlocks[] = { blocks->reductionOffset, blocks->releaseFollower,
                                                     blocks->lowPass250,      blocks->lowPass3_5,
                                                     blocks->lowPass3,        blocks->lowPass1_5,
                                                     blocks->transientFlag,   blocks->reductionHold };
            const double* const statesOfFull[] = { full->reductionOffset, full->releaseFollower,
                                                   full->lowPass250,      full->lowPass3_5,
                                                   full->lowPass3,        full->lowPass1_5,
                                                   full->transientFlag,   full->reductionHold };
            for (int v = 0; v < 8; ++v)
                EXPECT_EQ(std::memcmp(statesOfBlocks[v], statesOfFull[v], 2 * sizeof(double)), 0)
                    << "state " << v << " after " << louder << " on channel " << channel;
        }
}

// Runs take the transient path ahead of the offset while the hold stays off and redo the run
// when it comes on; either way the divisors must be those of sample-by-sample steps.
TEST(OutputStage, RunsGiveTheSampleBySampleDivisorsAsTheHoldComesAndGoes)
{
    auto single = makeOutputStage();
    auto runs = makeOutputStage();
    Noise noise;
    constexpr int length = 12000;
    std::vector<std::array<double, 2>> maxima(length);
    for (int n = 0; n < length; ++n)
    {
        // Sudden bursts far above the ceiling from quiet, now on one channel, now on both.
        const bool burst = n % 1700 >= 600 && n % 1700 < 600 + 40 * (1 + (n / 1700) % 3);
        const double level = burst ? 1e20 * (1.0 + 0.1 * noise.next()) : 0.5;
        maxima[static_cast<size_t>(n)] = { level, n % 3400 < 1700 ? level : 0.5 };
    }
    std::vector<std::array<double, 2>> expected(length);
    int holding = 0;
    for (int n = 0; n < length; ++n)
    {
        const double m[2] = { maxima[static_cast<size_t>(n)][0], maxima[static_cast<size_t>(n)][1] };
        double d[2];
        stepGainSmoothing(*single, m, d);
        expected[static_cast<size_t>(n)] = { d[0], d[1] };
        holding += single->reductionHold[0] != 0.0 || single->reductionHold[1] != 0.0 ? 1 : 0;
    }
    EXPECT_GT(holding, 0) << "the hold never came on";

    const int runLengths[] = { 64, 37, 1, 64, 13, 64, 50 };
    int wrong = 0;
    for (int n = 0, run = 0; n < length; ++run)
    {
        const int count = std::min(runLengths[run % 7], length - n);
        double divisor[64][2];
        stepGainSmoothingBlock(*runs, reinterpret_cast<const double(*)[2]>(maxima[static_cast<size_t>(n)].data()), count,
                               divisor);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                wrong += std::memcmp(&divisor[i][c], &expected[static_cast<size_t>(n + i)][static_cast<size_t>(c)],
                                     sizeof(double)) != 0
                             ? 1
                             : 0;
        n += count;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(OutputStage, PowersBelowTheNegligibleOneGiveExactlyOne)
{
    // The envelope skips the power function below negligibleEnvelopePower; the library must
    // agree there, down to the subnormal powers a decaying release produces.
    const double powers[] = { negligibleEnvelopePower, 0.75 * negligibleEnvelopePower, 0x1p-61, 1e-30,
                              1e-300, 0x1p-1022, 0x1p-1074 };
    for (double power : powers)
        EXPECT_EQ(powSnf(10.0, power), 1.0) << power;
}

TEST(OutputStage, MasterOutScalesTheOutputOnly)
{
    auto unity = makeOutputStage();
    auto quiet = makeOutputStage();
    Noise noise;
    for (int n = 0; n < 5000; ++n)
    {
        const double y[2] = { 1.5 * noise.next(), noise.next() };
        const double m[2] = { n % 300 < 40 ? 3.0 : 0.2, 1.0 };
        double d1[2], d2[2], l1, r1, l2, r2;
        stepGainSmoothing(*unity, m, d1);
        stepGainSmoothing(*quiet, m, d2);
        ASSERT_EQ(d1[0], d2[0]);
        stepOutputStage(*unity, y, d1, 0.891251, 1.0, l1, r1);
        stepOutputStage(*quiet, y, d2, 0.891251, 0.1, l2, r2);
        ASSERT_NEAR(l2, 0.1 * l1, 1e-15 * std::fabs(l1) + 1e-300);
        ASSERT_NEAR(r2, 0.1 * r1, 1e-15 * std::fabs(r1) + 1e-300);
    }
}

TEST(OutputStage, ReductionArrivesBeforeAClickAndLeavesAfterIt)
{
    auto limiter = makeLimiter();
    limiter->startRamp = 0.5; // start ramp settled at 1
    auto output = makeOutputStage();
    const int clickAt = 3000;
    std::vector<double> out, divisor;
    for (int n = 0; n < 4000; ++n)
    {
        const double x = n == clickAt ? 3.0 : 0.0;
        const auto side = stepLimiterSideChain(*limiter, x, x, 1.0, 1.0, 0.0);
        double d[2], l, r;
        stepGainSmoothing(*output, side.runningMaximum, d);
        stepOutputStage(*output, side.limiterInput, d, 1.0, 1.0, l, r);
        out.push_back(l);
        divisor.push_back(d[0]);
    }
    // Where the click leaves the look-ahead line the divisor is near its largest.
    int loudest = 0;
    for (int n = 0; n < 4000; ++n)
        if (std::fabs(out[static_cast<size_t>(n)]) > std::fabs(out[static_cast<size_t>(loudest)]))
            loudest = n;
    const auto top = std::max_element(divisor.begin() + 500, divisor.end()) - divisor.begin();
    EXPECT_NEAR(static_cast<double>(top), loudest, 15.0);
    const auto at = [&divisor](long n) { return divisor[static_cast<size_t>(n)]; };
    EXPECT_GT(at(top), 2.0);
    EXPECT_LT(at(loudest - 100), 1.001);
    EXPECT_LT(at(loudest + 200), 1.01);
    // A smooth rise: monotonic, and no step larger than a tenth of the full swing.
    for (long n = loudest - 100; n < top; ++n)
    {
        EXPECT_GE(at(n + 1), at(n) - 1e-12) << n;
        EXPECT_LT(at(n + 1) - at(n), 0.1 * (at(top) - 1.0005)) << n;
    }
}

TEST(OutputStage, SustainedReductionPullsTheOffsetUp)
{
    auto output = makeOutputStage();
    // A running maximum whose averaged reduction is 6 dB.
    const double m = std::pow(10.0, 6.0 / 20.0) / 1.035142166679344;
    double sum = 0.0, highest = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const double mm[2] = { m, m };
        double d[2];
        stepGainSmoothing(*output, mm, d);
        if (n >= 43200)
        {
            sum += output->reductionOffset[0];
            highest = std::max(highest, output->reductionOffset[0]);
        }
    }
    // It climbs to within 0.3 dB of the reduction, then falls back and climbs again.
    EXPECT_GT(sum / 4800.0, 3.0);
    EXPECT_LT(highest, 6.0);
    EXPECT_GT(highest, 5.6);
}
} // namespace
