#include "CoreTestSupport.h"

#include "engine/core/BandLevels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace tarsine;

namespace
{
struct BandLevelsRun
{
    std::unique_ptr<BandLevelsState> state = std::make_unique<BandLevelsState>();
    BandLevelsRun() { setupBandLevels(*state); }
};

const double noRatio[numBands] = { 0.0, 0.0, 0.0, 0.0 };

struct DriveCase
{
    double driveGain;
    double densityAmount;
    double bandLimitRatio;
    double driveFactor;
    double densityFactor;
    double densityStep;
    double bandFactor[numBands];
};

TEST(BandLevels, DriveAndDensityFactors)
{
    const double step2 = 1.0592 * 1.0592;
    const double step3 = 1.0592 * 1.0592 * 1.1885;
    const DriveCase cases[] = {
        { 1.0, 0.4, 0.0, 10.0, 0.4, 1.0, { 10.0, 10.0, 10.0, 10.0 } },
        { 1.0, 0.55, 0.0, 10.0, 0.55, 1.0592, { 10.592, 10.0, 10.0, 10.0 } },
        { 1.0, 0.8, 0.0, 10.0, 0.8, step2, { 10.0 * step2, 10.0, 10.0, 10.0 } },
        { 1.0, 1.05, 0.0, 10.0, 1.05, step3, { 10.0 * step3, 10.0 * 0.84 * step3, 10.0, 10.0 } },
        { 2.0, 0.05, 0.0, 20.0, 0.1, 1.0, { 20.0, 20.0, 20.0, 20.0 } },
        { 1.0, 0.4, 1.6, 10.0, 0.4, 1.0, { 11.0, 11.0, 11.0, 11.0 } },
    };
    for (const DriveCase& c : cases)
    {
        BandLevelsRun run;
        const double ratio[numBands] = { c.bandLimitRatio, c.bandLimitRatio, c.bandLimitRatio, c.bandLimitRatio };
        const BandSignals silent {};
        const BandDrive d = stepBandPeaksAndDrive(*run.state, silent, 1.0, c.driveGain, c.densityAmount, 1.0, 1.0, ratio);
        EXPECT_DOUBLE_EQ(d.driveFactor, c.driveFactor);
        EXPECT_DOUBLE_EQ(d.densityFactor, c.densityFactor);
        EXPECT_DOUBLE_EQ(d.densityStep, c.densityStep);
        for (int b = 0; b < numBands; ++b)
            EXPECT_NEAR(d.bandFactor[b], c.bandFactor[b], 1e-12) << "density " << c.densityAmount << " band " << b;
    }
}

TEST(BandLevels, LowsAndHighsFactorsAreLimitedToOne)
{
    for (double gain : { 0.501187, 1.0, 1.995262 })
    {
        BandLevelsRun a, b;
        const BandSignals silent {};
        const BandDrive x = stepBandPeaksAndDrive(*a.state, silent, 0.7, 15.0, 0.4, gain, 1.0 / gain, noRatio);
        const BandDrive y = stepBandPeaksAndDrive(*b.state, silent, 0.7, 15.0, 0.4, 1.0, 1.0, noRatio);
        for (int band = 0; band < numBands; ++band)
            EXPECT_EQ(x.bandFactor[band], y.bandFactor[band]) << gain;
    }
}

TEST(BandLevels, LowPeakIgnoresContentBelow40Hz)
{
    // The LOW peak detector is a 100 Hz high-pass followed by a steep 50 Hz high-pass.
    const double cases[][2] = { { 30.0, 0.001 }, { 150.0, 0.5 } };
    for (const auto& c : cases)
    {
        BandLevelsRun run;
        double peak = 0.0;
        for (long n = 0; n < 48000; ++n)
        {
            const double x = coretest::sine(c[0], n);
            const BandSignals bands = { { x, x }, {}, {}, {} };
            const BandDrive d = stepBandPeaksAndDrive(*run.state, bands, 1.0, 1.0, 0.4, 1.0, 1.0, noRatio);
            if (n > 24000)
                peak = std::max(peak, d.peak[bandLow]);
        }
        if (c[0] < 100.0)
            EXPECT_LT(peak, c[1]) << c[0];
        else
            EXPECT_GT(peak, c[1]) << c[0];
    }
}

TEST(BandLevels, EqualBandsSettleTheActivityRatioAt04)
{
    BandLevelsRun run;
    BandActivity activity {};
    const double tracking[numBands] = { 1.0, 1.0, 1.0, 1.0 };
    for (long n = 0; n < 20 * 48000; ++n)
    {
        const BandDrive d = { 10.0, 0.4, 1.0, { 10, 10, 10, 10 }, { 0.3, 0.3, 0.3, 0.3 }, { 1, 1, 1, 1 } };
        activity = stepBandActivity(*run.state, d, 0.0, 1.0, tracking);
    }
    EXPECT_NEAR(run.state->activityRatio, 0.4, 1e-6);
    EXPECT_NEAR(run.state->bandActivity, 1.0, 1e-6);
    EXPECT_NEAR(activity.releaseBase, 0.0008333, 1e-9);
    EXPECT_NEAR(activity.trackingMax, 0.4, 1e-6);
}

TEST(BandLevels, ActivityRatioHoldsWhileBelowTheGateFloor)
{
    BandLevelsRun run;
    const double tracking[numBands] = {};
    BandDrive d = { 10.0, 0.4, 1.0, { 10, 10, 10, 10 }, { 0.9, 0.01, 0.01, 0.01 }, { 1, 1, 1, 1 } };
    for (long n = 0; n < 10 * 48000; ++n)
        stepBandActivity(*run.state, d, 0.0, 1.0, tracking);
    const double held = run.state->activityRatio;
    ASSERT_GT(held, 0.9);

    d.peak[bandLow] = 0.01;
    for (long n = 0; n < 48000; ++n)
        stepBandActivity(*run.state, d, 0.0, 0.0, tracking);
    EXPECT_NEAR(run.state->activityRatio, held, 1e-3);
}

TEST(BandLevels, SawSwitchIsOnFor975PercentInSilence)
{
    BandLevelsRun run;
    long on = 0;
    const long steps = 10 * 48000;
    for (long n = 0; n < steps; ++n)
        on += stepSawSwitch(*run.state, 0.4, static_cast<std::uint32_t>(n)) > 0.5 ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(on) / steps, 0.975, 0.002);
}

TEST(BandLevels, SawSwitchDutyFallsWithTheBandLevel)
{
    BandLevelsRun run;
    const BandSignals loud = { { 0.5, 0.5 }, { 0.8, 0.8 }, { 0.4, 0.4 }, { 0.3, 0.3 } };
    long on = 0;
    for (long n = 0; n < 48000; ++n)
    {
        // A 1 kHz square of the band maximum keeps the K-weighted level up.
        const double s = (n / 24) % 2 == 0 ? 1.0 : -1.0;
        const BandSignals bands = { { s * loud[0].left, s * loud[0].right }, { s * loud[1].left, s * loud[1].right },
                                    { s * loud[2].left, s * loud[2].right }, { s * loud[3].left, s * loud[3].right } };
        updateBandMaximum(*run.state, bands);
        on += stepSawSwitch(*run.state, 0.4, static_cast<std::uint32_t>(n)) > 0.5 ? 1 : 0;
    }
    EXPECT_LT(static_cast<double>(on) / 48000.0, 0.9);
}
} // namespace

// The sawtooth over a run of samples takes its pairs along the remainder's usual way and
// hands any pair with a lane off that way to the per-sample form; it must give the
// per-sample values bit for bit where the quotient is near a whole number (every 9,600
// samples are 13 whole periods; at 28,800 and 105,600 the rounded quotient sits just off
// a whole number while x - k y still lies in [0, y)), below the first period, across the
// counter's wrap, and for odd lengths and pairs that straddle those points; runs that end
// on those points test the shared whole part a run takes from its ends.
TEST(BandLevels, SawtoothOverARunMatchesThePerSampleSawtooth)
{
    const std::uint32_t starts[] = { 0u,     1u,     737u,    738u,     9536u,    9537u,    9599u,
                                     9600u,  28737u, 28799u,  28800u,   105537u,  105599u,  105600u,
                                     4800000u, 4294967295u - 70u, 4294967295u - 63u, 4294967295u - 1u };
    for (std::uint32_t start : starts)
        for (int count : { 1, 2, 63, 64 })
        {
            double saw[64];
            sawtoothsFrom(start, count, saw);
            for (int i = 0; i < count; ++i)
            {
                const double expected = sawtoothAt(start + static_cast<std::uint32_t>(i));
                ASSERT_EQ(std::memcmp(&saw[i], &expected, sizeof expected), 0)
                    << "sample " << start + static_cast<std::uint32_t>(i) << ": " << saw[i] << " against " << expected;
            }
        }
}
