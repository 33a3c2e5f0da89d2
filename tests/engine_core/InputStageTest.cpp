#include "CoreTestSupport.h"

#include "engine/core/InputStage.h"

#include <gtest/gtest.h>

#include <cmath>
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
} // namespace
