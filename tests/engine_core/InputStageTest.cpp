#include "CoreTestSupport.h"

#include "engine/core/InputStage.h"
#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

using namespace tarsine;

namespace
{
struct InputStageRun
{
    std::unique_ptr<InputStageState> state = std::make_unique<InputStageState>();

    InputStageRun() { resetInputStage(*state); }

    InputStageOutput step(double left, double right, double noise = 0.0)
    {
        return stepInputStage(*state, left, right, noise, 0.316228, 0.891251, 0.0);
    }
};

// Output index of the first non-zero left sample for an impulse at step k.
long impulseArrival(InputStageRun& run, long k, double& firstValue)
{
    for (long n = 0; n < k + 3000; ++n)
    {
        const InputStageOutput out = run.step(n == k ? 1.0 : 0.0, 0.0);
        if (out.frameOutput.left != 0.0)
        {
            firstValue = out.frameOutput.left;
            return n;
        }
    }
    return -1;
}

TEST(InputStage, ImpulseArrivesExactly1024SamplesLaterScaledByTheSectionGains)
{
    for (long k : { 0L, 1L, 517L, 1023L, 1024L, 3000L })
    {
        InputStageRun run;
        double first = 0.0;
        EXPECT_EQ(impulseArrival(run, k, first), k + 1024) << "impulse at " << k;
        EXPECT_NEAR(first, 0.026786354214347965, 1e-12) << "impulse at " << k;
    }
}

TEST(InputStage, DelayIsAgain1024AfterASecondInitialisation)
{
    InputStageRun run;
    for (long n = 0; n < 777; ++n)
        run.step(coretest::sine(1000.0, n), coretest::sine(50.0, n));
    resetInputStage(*run.state);

    // The filters keep their states, so wait for the old signal to decay in the
    // delay's output before looking for the impulse: compare against a run
    // without the impulse instead.
    InputStageRun twin;
    for (long n = 0; n < 777; ++n)
        twin.step(coretest::sine(1000.0, n), coretest::sine(50.0, n));
    resetInputStage(*twin.state);

    const long k = 100;
    for (long n = 0; n < k + 1100; ++n)
    {
        const double a = run.step(n == k ? 1.0 : 0.0, 0.0).frameOutput.left;
        const double b = twin.step(0.0, 0.0).frameOutput.left;
        if (n < k + 1024)
        {
            ASSERT_EQ(a, b) << n;
        }
        else if (n == k + 1024)
        {
            EXPECT_NEAR(a - b, 0.026786354214347965, 1e-9);
        }
    }
}

struct ToneCase
{
    double frequency;
    double minDb;
    double maxDb;
};

TEST(InputStage, BandLimitsTheProgramme)
{
    const ToneCase cases[] = {
        { 1000.0, -0.35, -0.15 }, // passband: the two elliptic DC gains, -0.15 and -0.1 dB
        { 19000.0, -49.0, -47.0 },
        { 20000.0, -200.0, -80.0 },
        { 10.0, -40.0, -28.0 },   // below the 25 Hz high-pass
    };
    for (const ToneCase& c : cases)
    {
        InputStageRun run;
        const double peak = coretest::settledPeak(
            [&](long n) { return run.step(coretest::sine(c.frequency, n), 0.0).frameOutput.left; }, 48000, 9600);
        const double db = coretest::toDb(peak);
        EXPECT_GT(db, c.minDb) << c.frequency << " Hz";
        EXPECT_LT(db, c.maxDb) << c.frequency << " Hz";
    }
}

TEST(InputStage, SilenceCarriesOnlyTheTinyInputNoise)
{
    InputStageRun run;
    double peak = 0.0;
    for (long n = 0; n < 5000; ++n)
    {
        const double noise = std::sin(0.37 * static_cast<double>(n)); // stands in for the generator's draws
        peak = std::max(peak, std::fabs(run.step(0.0, 0.0, noise).frameOutput.right));
    }
    EXPECT_GT(peak, 0.0);
    EXPECT_LT(peak, 3e-6);
}

TEST(InputStage, StartUpLevelRisesFromItsFloorAndDetailSwitchFollowsIt)
{
    InputStageRun run;
    const InputStageOutput first = run.step(0.0, 0.0);
    EXPECT_EQ(first.startUpLevel, 0.000316228);

    InputStageOutput out {};
    for (int n = 0; n < 5 * 48000; ++n)
        out = stepInputStage(*run.state, 0.0, 0.0, 0.0, 0.316228, 0.891251, 0.6);
    EXPECT_NEAR(out.startUpLevel, 1.0, 1e-9);
    EXPECT_NEAR(out.detailSwitch, 0.5, 1e-9);
    EXPECT_NEAR(out.targetToCeiling, 0.316228 / 0.891251, 1e-6);

    out = stepInputStage(*run.state, 0.0, 0.0, 0.0, 0.316228, 0.891251, 0.5);
    EXPECT_NEAR(out.detailSwitch, 0.2, 1e-9);
}
// A state of the 1 Hz low-pass that one more step with input x leaves as it is, bit for bit.
double settledLowPass(double x)
{
    double w1 = 0.0;
    for (int n = 0; n < 20 * 48000; ++n)
    {
        double w = w1;
        stepOnePoleLowPass(w, x, inputstage::oneHertz);
        if (bitsOf(w) == bitsOf(w1))
            return w1;
        w1 = w;
    }
    ADD_FAILURE() << "the low-pass does not settle for " << x;
    return w1;
}

// A block whose 1 Hz low-passes have settled takes every sample's levels from its first sample.
// Around that shortcut (a target whose bits differ from the first's, a state one step short of
// settling) the block must still give the one-sample step's levels, outputs and states.
TEST(InputStage, BlockLevelsAroundSettledLowPassesMatchTheOneSampleStep)
{
    constexpr double truePeakGain = 0.891251;
    const double target = 0.316228;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double firstTarget;
        int changedSample; // -1: every target alike
        double changedTarget;
        double startUpOffset; // ulps away from the settled start-up state
        double ratioOffset;
    };
    const Case cases[] = {
        { "settled, every target alike", target, -1, 0.0, 0.0, 0.0 },
        { "last target one ulp higher", target, 63, std::nextafter(target, 1.0), 0.0, 0.0 },
        { "first target differs from the rest", target, 0, std::nextafter(target, 0.0), 0.0, 0.0 },
        { "a target of the other zero", 0.0, 17, -0.0, 0.0, 0.0 },
        { "a target that is not a number", target, 30, nan, 0.0, 0.0 },
        { "start-up state one ulp short", target, -1, 0.0, -1.0, 0.0 },
        { "ratio state one ulp over", target, -1, 0.0, 0.0, 1.0 },
    };
    const double settledStartUp = settledLowPass(1.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto block = std::make_unique<InputStageState>();
        resetInputStage(*block);
        const double settledRatio = settledLowPass(c.firstTarget / truePeakGain);
        block->startUpLowPass =
            c.startUpOffset < 0.0 ? std::nextafter(settledStartUp, 0.0) : settledStartUp;
        block->ratioLowPass = c.ratioOffset > 0.0 ? std::nextafter(settledRatio, 1.0) : settledRatio;
        auto reference = std::make_unique<InputStageState>(*block);

        double left[64], right[64], noise[64], targets[64];
        for (int n = 0; n < 64; ++n)
        {
            left[n] = 0.3 * std::sin(0.05 * n);
            right[n] = -0.2 * std::cos(0.07 * n);
            noise[n] = std::fmod(0.37 * n, 2.0) - 1.0;
            targets[n] = n == c.changedSample ? c.changedTarget : c.firstTarget;
        }
        // Two blocks, so that the second starts from the states the first leaves.
        for (int round = 0; round < 2; ++round)
        {
            InputStageOutput out[64];
            stepInputStageBlock(*block, left, right, noise, targets, truePeakGain, 0.6, out, 64);
            for (int n = 0; n < 64; ++n)
            {
                const InputStageOutput expected =
                    stepInputStage(*reference, left[n], right[n], noise[n], targets[n], truePeakGain, 0.6);
                SCOPED_TRACE(testing::Message() << "round " << round << ", sample " << n);
                ASSERT_EQ(bitsOf(out[n].startUpLevel), bitsOf(expected.startUpLevel));
                ASSERT_EQ(bitsOf(out[n].targetToCeiling), bitsOf(expected.targetToCeiling));
                ASSERT_EQ(bitsOf(out[n].detailSwitch), bitsOf(expected.detailSwitch));
                ASSERT_EQ(bitsOf(out[n].frameOutput.left), bitsOf(expected.frameOutput.left));
                ASSERT_EQ(bitsOf(out[n].frameOutput.right), bitsOf(expected.frameOutput.right));
            }
            EXPECT_EQ(bitsOf(block->startUpLowPass), bitsOf(reference->startUpLowPass));
            EXPECT_EQ(bitsOf(block->ratioLowPass), bitsOf(reference->ratioLowPass));
        }
    }
}
} // namespace
