#include "CoreTestSupport.h"

#include "engine/core/SoftClip.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarsine;

namespace
{
struct ClipRun
{
    std::unique_ptr<SoftClipState> state = std::make_unique<SoftClipState>();
    ClipRun() { resetSoftClip(*state); }

    StereoSample step(const BandSignals& bands, double noise = 0.0, double activity = 0.0)
    {
        const double clipActivity[2] = { activity, activity };
        const SoftClipOutput out = stepSoftClip(*state, bands, clipActivity, noise);
        updateSoftClipLines(*state);
        return out.softClipOutput;
    }
};

TEST(SoftClip, MidAloneComesOut027Times169SamplesLate)
{
    ClipRun run;
    for (long n = 0; n < 2000; ++n)
    {
        const double mid = coretest::sine(500.0, n);
        const BandSignals bands = { {}, { mid, -mid }, {}, {} };
        const StereoSample y = run.step(bands);
        const double expected = n >= 169 ? 0.27 * coretest::sine(500.0, n - 169) : 0.0;
        ASSERT_NEAR(y.left, expected, 1e-12) << n;
        ASSERT_NEAR(y.right, -expected, 1e-12) << n;
    }
}

TEST(SoftClip, BandMixWeightsPresAndHigh)
{
    ClipRun run;
    StereoSample y {};
    for (long n = 0; n < 200; ++n)
        y = run.step({ {}, {}, { 1.0, 1.0 }, { 0.0, 2.0 } });
    EXPECT_NEAR(y.left, 0.265, 1e-12);
    EXPECT_NEAR(y.right, 0.265 + 0.34, 1e-12);
}

TEST(SoftClip, ConstantLowBelowTheThresholdPassesAtHalfScale)
{
    ClipRun run;
    // Let the threshold low-passes settle first, as the frame delay does in the chain.
    for (long n = 0; n < 48000; ++n)
        run.step({});
    for (long n = 0; n < 400; ++n)
    {
        const StereoSample y = run.step({ { 1.0, 1.0 }, {}, {}, {} });
        const double expected = n >= 169 ? 0.5 * 0.7 : 0.0;
        ASSERT_NEAR(y.left, expected, 1e-12) << n;
    }
}

TEST(SoftClip, ClipActivityScalesTheClipperInput)
{
    ClipRun run;
    for (long n = 0; n < 48000; ++n)
        run.step({});
    StereoSample y {};
    for (long n = 0; n < 400; ++n)
        y = run.step({ { 1.0, 1.0 }, {}, {}, {} }, 0.0, 1.0);
    EXPECT_NEAR(y.left, 0.5 * 0.35, 1e-12);
}

TEST(SoftClip, PeaksAboveTheThresholdAreReduced)
{
    ClipRun run;
    for (long n = 0; n < 48000; ++n)
        run.step({});
    double peak = 0.0;
    for (long n = 0; n < 12000; ++n)
    {
        // 70 Hz LOW at 6: clipper input 4.2, far above the 1.825 floor of the threshold.
        const double low = coretest::sine(70.0, n, 6.0);
        const StereoSample y = run.step({ { low, low }, {}, {}, {} });
        if (n > 6000)
            peak = std::max(peak, std::fabs(y.left));
    }
    EXPECT_LT(peak, 0.5 * 0.7 * 6.0 * 0.8);
    EXPECT_GT(peak, 0.5);
}

TEST(SoftClip, NoiseReachesTheOutputOnlyAsASmallFilteredTerm)
{
    ClipRun run;
    double peak = 0.0;
    for (long n = 0; n < 48000; ++n)
    {
        const StereoSample y = run.step({}, std::sin(0.91 * static_cast<double>(n)));
        peak = std::max(peak, std::fabs(y.left));
    }
    EXPECT_GT(peak, 0.0);
    EXPECT_LT(peak, 2e-4);
}
} // namespace
