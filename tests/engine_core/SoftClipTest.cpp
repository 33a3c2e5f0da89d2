#include "CoreTestSupport.h"

#include "engine/core/SoftClip.h"

#include "engine/core/BandFeedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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

// The block form steps the clip, its lines and the clip activity it feeds back with the
// two channels in vector lanes; it must leave what the per-sample stages leave bit for
// bit, whatever the block lengths: through hard clipping (the thresholds' comparisons and
// the activity's maximum decide), at and just beside the threshold's floor, with opposite
// channels, and with a value that is not a number or is infinite in one channel.
TEST(SoftClip, BlockFormMatchesThePerSampleStagesBitForBit)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double floorInput = 7.3 * 0.25 / 0.7; // the clipper input at the threshold's floor
    std::vector<CrossoverBands> bands;
    std::vector<double> noise;
    for (long n = 0; n < 6000; ++n)
    {
        const double low = coretest::sine(70.0, n, n < 3000 ? 6.0 : 1.0);
        const double other = coretest::sine(900.0, n, 0.5);
        CrossoverBands b { { low, -0.5 * low }, { other, other }, { -other, 0.25 }, { 0.1, other } };
        if (n % 997 == 0)
            b.low = { floorInput, -std::nextafter(floorInput, 0.0) };
        if (n == 4100)
            b.low.left = nan;
        if (n == 4500)
            b.low.right = inf;
        bands.push_back(b);
        noise.push_back(std::sin(0.37 * static_cast<double>(n)));
    }

    auto scalarClip = std::make_unique<SoftClipState>();
    auto blockClip = std::make_unique<SoftClipState>();
    resetSoftClip(*scalarClip);
    resetSoftClip(*blockClip);
    BandFeedbackState scalarFeedback;
    BandFeedbackState blockFeedback;
    // The same bits, or both NaN: which of two NaN operands an addition or a product passes on,
    // and so the sign of the NaN, is the compiler's choice of operand order, which differs between
    // optimisation levels and instrumented builds, in the per-sample stages as much as in the
    // block. What follows the clip reads a NaN only through comparisons and magnitudes.
    const auto same = [](double a, double b) {
        return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
    };

    const int lengths[] = { 1, 64, 7, 63, 2, 39, 40, 13 };
    std::size_t start = 0;
    for (int k = 0; start < bands.size(); ++k)
    {
        const int count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(lengths[k % 8]),
                                                                  bands.size() - start));
        double blockOut[softClipBlockLength][2];
        stepSoftClipBlock(*blockClip, blockFeedback, &bands[start], &noise[start], count, blockOut);
        for (int i = 0; i < count; ++i)
        {
            const CrossoverBands& g = bands[start + static_cast<std::size_t>(i)];
            const BandSignals gained = { g.low, g.mid, g.pres, g.high };
            const SoftClipOutput out = stepSoftClip(*scalarClip, gained, scalarFeedback.clipActivity,
                                                    noise[start + static_cast<std::size_t>(i)]);
            updateSoftClipLines(*scalarClip);
            updateClipActivity(scalarFeedback, out.error90, out.error300);
            ASSERT_TRUE(same(blockOut[i][0], out.softClipOutput.left)) << "sample " << start + static_cast<std::size_t>(i);
            ASSERT_TRUE(same(blockOut[i][1], out.softClipOutput.right)) << "sample " << start + static_cast<std::size_t>(i);
        }
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_TRUE(same(blockFeedback.clipActivity[c], scalarFeedback.clipActivity[c])) << start;
            ASSERT_TRUE(same(blockFeedback.clipErrorLowPass5Hz[c], scalarFeedback.clipErrorLowPass5Hz[c])) << start;
            ASSERT_TRUE(same(blockFeedback.clipErrorLowPass2Hz[c], scalarFeedback.clipErrorLowPass2Hz[c])) << start;
        }
        ASSERT_EQ(blockClip->lineBPos, scalarClip->lineBPos);
        ASSERT_EQ(blockClip->bandMixPos, scalarClip->bandMixPos);
        start += static_cast<std::size_t>(count);
    }
}
} // namespace
