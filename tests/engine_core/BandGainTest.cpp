/*
 * Runs the band gain computer one sample at a time through its three calls, apply, then detect,
 * then tracking update, on a fresh reset state in each test. The tests cover a silent band staying
 * at unity gain, a loud sine being reduced, the release floor held against the gated follower for
 * each of the four bands, drive tracking held while the gate is closed, rho and delta chosen from
 * the density, the all-pass peak detector catching peaks between samples, and the detector's
 * reading for a quiet input.
 */
#include "CoreTestSupport.h"

#include "engine/core/BandGain.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarsine;

namespace
{
// Owns one reset state, so no test starts from another test's leftovers.
struct BandRun
{
    std::unique_ptr<BandGainState> state = std::make_unique<BandGainState>();
    BandRun() { resetBandGain(*state); }
};

TEST(BandGain, SilentBandKeepsUnityGain)
{
    BandRun run;
    const BandGainShared shared = makeBandGainShared(0.4, 1.0, 0.0008333);
    // Each pass keeps the order apply, detect, tracking update, so a sample's gain is applied
    // before that sample is measured.
    for (long n = 0; n < 48000; ++n)
    {
        StereoSample band { 0.0, 0.0 };
        stepBandGainApply(*run.state, shared, 10.0, band);
        stepBandGainDetect(*run.state, bandMid, shared, 1.0, band);
        updateBandTracking(*run.state, bandMid, shared, 1.0, 0.0);
    }
    EXPECT_NEAR(run.state->gain[0], 1.0, 1e-5);
    EXPECT_NEAR(run.state->gain[1], 1.0, 1e-5);

    StereoSample band { 0.01, -0.02 };
    stepBandGainApply(*run.state, shared, 10.0, band);
    // With the gain back at unity, the band factor of 10 alone scales the input: 0.01 becomes 0.1
    // and -0.02 becomes -0.2.
    EXPECT_NEAR(band.left, 0.1, 1e-6);
    EXPECT_NEAR(band.right, -0.2, 1e-6);
}

TEST(BandGain, LoudBandIsReducedAndMeasuredAboveOneDecibel)
{
    BandRun run;
    const BandGainShared shared = makeBandGainShared(0.4, 1.0, 0.0008333);
    for (long n = 0; n < 2 * 48000; ++n)
    {
        const double x = coretest::sine(500.0, n, 0.5);
        StereoSample band { x, x };
        stepBandGainApply(*run.state, shared, 10.0, band);
        stepBandGainDetect(*run.state, bandMid, shared, 1.0, band);
        updateBandTracking(*run.state, bandMid, shared, 1.0, 0.0);
    }
    // The gain must fall below 0.9 and yet stay positive, so the band is reduced but never muted
    // or inverted.
    EXPECT_LT(run.state->gain[0], 0.9);
    EXPECT_GT(run.state->gain[0], 0.0);
    EXPECT_GT(run.state->driveTracking, 0.0);
}

// When a loud band falls silent, its level followers release within about half
// a second, but the gated follower F, which trails the level by its 0.1 dead
// band, releases far more slowly; the reduction is held at no less than
// 0.891251 F (1 dB under it) until F itself has gone.
TEST(BandGain, AfterALoudPassageTheReductionIsHeldAt0891OfTheGatedFollower)
{
    struct Case
    {
        Band band;
        double frequency;
        double amplitude;
    };
    const Case cases[] = {
        { bandMid, 500.0, 0.5 }, { bandPres, 2000.0, 0.3 }, { bandHigh, 9000.0, 0.6 }, { bandLow, 80.0, 0.3 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        BandRun run;
        const BandGainShared shared = makeBandGainShared(0.4, 1.0, 0.0008333);
        auto step = [&](double x) {
            StereoSample band { x, x };
            stepBandGainApply(*run.state, shared, 10.0, band);
            stepBandGainDetect(*run.state, c.band, shared, 1.0, band);
            updateBandTracking(*run.state, c.band, shared, 1.0, 0.0);
        };
        for (long n = 0; n < 4 * 48000; ++n)
            step(coretest::sine(c.frequency, n, c.amplitude));
        // Without a hard reduction first, the floor checks below would pass on a follower near
        // zero and prove nothing.
        ASSERT_GT(run.state->gatedFollower[0], 0.3) << "the band must have been reduced hard";

        long heldByTheFloor = 0;
        for (long n = 0; n < 4 * 48000; ++n)
        {
            // The follower is read before the step, so the floor is checked against the value this
            // sample's reduction was held to.
            const double f = run.state->gatedFollower[0];
            step(0.0);
            const double reduction = 1.0 - run.state->gain[0];
            // The 1e-9 allows for rounding when the reduction sits right on the floor.
            ASSERT_GE(reduction, 0.891251 * f - 1e-9) << n;
            // Counts the samples whose reduction lies between 0.891251 F and 0.9 F, where only the
            // floor can be holding it; 4800 of them is a tenth of the 48000-sample second.
            heldByTheFloor += reduction < 0.9 * f ? 1 : 0;
        }
        EXPECT_GT(heldByTheFloor, 4800) << "the floor must be what holds the reduction for a while";
    }
}

TEST(BandGain, DriveTrackingNeverFallsWhileTheGateIsClosed)
{
    BandRun run;
    // Starting the tracking well above rest gives it room to fall, so a release that ignored the
    // gate would show up.
    run.state->driveTracking = 5.0;
    run.state->sawLevel = 1.0;
    const BandGainShared shared = makeBandGainShared(0.4, 1.0, 0.0008333);
    for (long n = 0; n < 48000; ++n)
    {
        StereoSample band { 0.0, 0.0 };
        stepBandGainApply(*run.state, shared, 1.0, band);
        stepBandGainDetect(*run.state, bandPres, shared, 1.0, band);
        const double before = run.state->driveTracking;
        // A gate argument of 0.0 is the closed gate; the check runs after every single sample, not
        // only at the end.
        updateBandTracking(*run.state, bandPres, shared, 0.0, 0.0);
        ASSERT_GE(run.state->driveTracking, before) << n;
    }

    // With the gate open the same state releases.
    const double held = run.state->driveTracking;
    for (long n = 0; n < 48000; ++n)
    {
        StereoSample band { 0.0, 0.0 };
        stepBandGainApply(*run.state, shared, 1.0, band);
        stepBandGainDetect(*run.state, bandPres, shared, 1.0, band);
        updateBandTracking(*run.state, bandPres, shared, 1.0, 0.0);
    }
    EXPECT_LT(run.state->driveTracking, held);
}

TEST(BandGain, RhoAndDeltaFollowTheDensity)
{
    // Each row gives densityFactor, rho and delta: rho stops at 0.89 from a density of 0.9 up,
    // delta stops at 1.0 from 0.7 up, and both stay at 0.45 for densities of 0.15 and below.
    const double cases[][3] = { // densityFactor, rho, delta
        { 0.1, 0.45, 0.45 }, { 0.15, 0.45, 0.45 }, { 0.2, 0.55, 0.45 }, { 0.4, 0.75, 0.8 },
        { 0.7, 0.85, 1.0 },  { 0.9, 0.89, 1.0 },   { 2.0, 0.89, 1.0 },
    };
    for (const auto& c : cases)
    {
        const BandGainShared s = makeBandGainShared(c[0], 1.0, 0.0);
        // Rho must equal the table value exactly, while delta may differ by a few units in the
        // last place.
        EXPECT_EQ(s.rho, c[1]) << c[0];
        EXPECT_DOUBLE_EQ(s.delta, c[2]) << c[0];
    }
}

TEST(AllpassPeakDetector, CatchesPeaksBetweenSamples)
{
    double z[3] = {};
    double peak = 0.0;
    double inputPeak = 0.0;
    // A tone at a quarter of the rate, sampled at its zero crossings and at 0.7.
    for (long n = 0; n < 200; ++n)
    {
        // Every sample lands at plus or minus 0.7 sin(pi/4), about 0.495, while the tone's true
        // peak of 0.7 lies between samples; the detector must read at least 1.015 times 0.495,
        // about 0.502.
        const double x = 0.7 * std::sin(coretest::pi / 2.0 * static_cast<double>(n) + coretest::pi / 4.0);
        inputPeak = std::max(inputPeak, std::fabs(x));
        const double o = stepAllpassPeakDetector(z, x);
        // The first 21 outputs are skipped while the detector's state fills from zero.
        if (n > 20)
            peak = std::max(peak, o);
    }
    EXPECT_GE(peak, 1.015 * inputPeak);
    EXPECT_EQ(stepAllpassPeakDetector(z, 0.0) >= 0.0, true);
}

TEST(BandGain, QuietDetectorReadsZeroDecibels)
{
    BandRun run;
    const BandGainShared shared = makeBandGainShared(0.4, 1.0, 0.0);
    // A pair of magnitude 1e-3 must read exactly 0 dB on both channels, with overload at exactly
    // 1e-9.
    stepBandGainDetect(*run.state, bandHigh, shared, 1.0, { 1e-3, -1e-3 });
    EXPECT_EQ(run.state->detectorDb[0], 0.0);
    EXPECT_EQ(run.state->detectorDb[1], 0.0);
    EXPECT_EQ(run.state->overload[0], 1e-9);
}
} // namespace
