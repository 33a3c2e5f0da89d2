#include "engine/core/MonoBassCodecLowPass.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarsine;

using namespace testsignals;

namespace
{
void stepStage(MonoBassCodecLowPassState& state, double codec, double& left, double& right)
{
    stepMonoBass(state, codec, left, right);
    stepCodecLowpass(state, codec, left, right);
}

TEST(MonoBassCodecLowPass, CodecOffPassesThePairExactly)
{
    auto state = std::make_unique<MonoBassCodecLowPassState>();
    Noise noise;
    for (long n = 0; n < 20000; ++n)
    {
        const double inL = noise.next() + sine(40.0, n);
        const double inR = 0.3 * noise.next();
        double l = inL, r = inR;
        stepStage(*state, 0.0, l, r);
        ASSERT_EQ(l, inL) << n;
        ASSERT_EQ(r, inR) << n;
    }
}

struct ToneCase
{
    double codec;
    double frequencyHz;
    double expectedDb;
    double toleranceDb;
};

TEST(MonoBassCodecLowPass, CodecSelectsTheBandLimit)
{
    const ToneCase cases[] = {
        { 1.0, 17000.0, 0.0, 0.12 },   // AAC passes 17 kHz within the ripple
        { 2.0, 17000.0, -85.0, 1.0 },  // HE-AAC
        { 3.0, 17000.0, -85.0, 1.0 },  // MP3
        { 1.0, 19500.0, -85.4, 1.0 },  // AAC above its edge
        { 3.0, 1000.0, -0.09, 0.02 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codec);
        SCOPED_TRACE(c.frequencyHz);
        auto state = std::make_unique<MonoBassCodecLowPassState>();
        PeakMeter meter { 20000 };
        for (long n = 0; n < 40000; ++n)
        {
            double l = sine(c.frequencyHz, n), r = l;
            stepStage(*state, c.codec, l, r);
            meter.add(n, l);
        }
        EXPECT_NEAR(meter.db(), c.expectedDb, c.toleranceDb);
    }
}

TEST(MonoBassCodecLowPass, BassOfOneChannelIsFoldedToBothWithACodec)
{
    for (const double codec : { 1.0, 2.0, 3.0 })
    {
        auto state = std::make_unique<MonoBassCodecLowPassState>();
        PeakMeter left { 48000 }, right { 48000 };
        for (long n = 0; n < 96000; ++n)
        {
            double l = sine(50.0, n), r = 0.0;
            stepStage(*state, codec, l, r);
            left.add(n, l);
            right.add(n, r);
        }
        // Without the fold the left would keep the whole tone and the right stay silent;
        // folded, each carries about half, the rest of the side being a 100 Hz high-pass.
        EXPECT_GT(right.peak, 0.35) << codec;
        EXPECT_LT(left.peak, 0.65) << codec;
        EXPECT_LT(std::fabs(left.db() - right.db()), 4.0) << codec;
    }
}

TEST(MonoBassCodecLowPass, MonoInputStaysMonoAndLosesItsSubsonics)
{
    auto state = std::make_unique<MonoBassCodecLowPassState>();
    PeakMeter sub { 48000 };
    for (long n = 0; n < 96000; ++n)
    {
        double l = sine(5.0, n), r = l;
        stepStage(*state, 1.0, l, r);
        ASSERT_EQ(l, r);
        sub.add(n, l);
    }
    // Third-order high-pass at 25 Hz: 5 Hz comes out about 42 dB down.
    EXPECT_NEAR(sub.db(), -42.0, 1.5);
}

TEST(MonoBassCodecLowPass, SwitchingTheCodecOnBringsInASettledPath)
{
    // The low-pass cascades run while the codec is Off, so at the switch they hold the
    // recent programme: the output continues the tone instead of ringing up from zero.
    auto switched = std::make_unique<MonoBassCodecLowPassState>();
    auto always = std::make_unique<MonoBassCodecLowPassState>();
    const long switchAt = 15000;
    double largestJump = 0.0;
    double lateDifference = 0.0;
    for (long n = 0; n < 30000; ++n)
    {
        const double in = sine(1000.0, n, 0.5);
        double l1 = in, r1 = in, l2 = in, r2 = in;
        stepStage(*switched, n < switchAt ? 0.0 : 1.0, l1, r1);
        stepStage(*always, 1.0, l2, r2);
        if (n >= switchAt && n < switchAt + 50)
            largestJump = std::max(largestJump, std::fabs(l1 - l2));
        if (n >= switchAt + 3000)
            lateDifference = std::max(lateDifference, std::fabs(l1 - l2) + std::fabs(r1 - r2));
    }
    EXPECT_LT(largestJump, 0.05);
    EXPECT_LT(lateDifference, 1e-12);
}
} // namespace
