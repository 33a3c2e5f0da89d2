#include "engine/core/Leveller.h"
#include "engine/core/MeterValues.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace tarsine;

using namespace testsignals;

namespace
{
std::unique_ptr<LevellerState> makeLeveller()
{
    auto state = std::make_unique<LevellerState>();
    initialiseLeveller(*state);
    return state;
}

struct WidthCase
{
    const char* name;
    double rightFromLeft; // right = rightFromLeft * left
    double independentRight;
    double expectedWeight;
};

TEST(Leveller, StereoWeightFollowsTheProgrammesWidth)
{
    // Mono is lowered by the full 2 dB (weight 0.794328), one channel alone not at all.
    const WidthCase cases[] = {
        { "mono", 1.0, 0.0, 0.794328 },
        { "left only", 0.0, 0.0, 1.0 },
        { "opposite polarity", -1.0, 0.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto state = makeLeveller();
        Noise noise;
        LevellerOutput out {};
        for (long n = 0; n < 4 * 48000; ++n)
        {
            const double l = 0.05 * noise.next() + sine(440.0, n, 0.05);
            const double p[2] = { l, c.rightFromLeft * l };
            out = stepLeveler(*state, p, p);
        }
        EXPECT_NEAR(out.stereoWeight, c.expectedWeight, 1e-6);
        EXPECT_EQ(out.levelerReduction, 1e-10);
        EXPECT_NEAR(out.divisor, 1.0 / c.expectedWeight + 1e-10, 1e-6);
    }
}

TEST(Leveller, SilenceLeavesTheDivisorAtItsFloorAndTheMeterAtZero)
{
    auto state = makeLeveller();
    LevellerOutput out {};
    for (long n = 0; n < 6 * 48000; ++n)
    {
        const double p[2] = { 0.0, 0.0 };
        out = stepLeveler(*state, p, p);
    }
    EXPECT_EQ(out.levelerReduction, 1e-10);
    EXPECT_NEAR(out.meterValue, 1.0, 1e-4);
    EXPECT_NEAR(levelerGainReductionDb(out.meterValue), 0.0, 1e-3);
}

// The reduction grows from the weighted level 1.5: the excess follower averages
// how far the weighted level of each channel stands above 1.5, and the settled
// reduction is half of that less 0.16. A steady 997 Hz tone on both channels
// keeps the weighted level a rectified sine (its asymmetry weight stays 1), so
// with its peak at k x 1.5 the excess is, per channel, the mean over a half
// cycle of max(1.5 k |sin| - 1.5, 0). The tone's amplitude where the excess
// first appears marks the weighted peak 1.5; the cases scale from there.
TEST(Leveller, ReductionGrowsWithTheWeightedLevelAbove1Point5)
{
    auto excessAppears = [](double amplitude) {
        auto state = makeLeveller();
        double atHalfSecond = 0.0;
        for (long n = 0; n < 48000; ++n)
        {
            const double x = sine(997.0, n, amplitude);
            const double p[2] = { x, x };
            stepLeveler(*state, p, p);
            if (n == 24000)
                atHalfSecond = state->excessFollower;
        }
        return state->excessFollower > atHalfSecond && state->excessFollower > 1e-9;
    };
    double low = 0.01, high = 10.0;
    for (int i = 0; i < 20; ++i)
    {
        const double mid = std::sqrt(low * high);
        (excessAppears(mid) ? high : low) = mid;
    }
    const double atThreshold = high;

    const double level = 1.5;
    const double ks[] = { 0.9, 1.5, 2.0, 3.0 };
    for (double k : ks)
    {
        double expectedExcess = 0.0;
        if (k > 1.0)
        {
            const double theta = std::asin(1.0 / k);
            const double perChannel = (2.0 * k * level * std::cos(theta) - level * (pi - 2.0 * theta)) / pi;
            expectedExcess = 2.0 * perChannel;
        }
        const double expectedReduction = std::max(0.5 * expectedExcess - 0.16, 1e-10);

        auto state = makeLeveller();
        LevellerOutput out {};
        for (long n = 0; n < 15 * 48000; ++n)
        {
            const double x = sine(997.0, n, k * atThreshold);
            const double p[2] = { x, x };
            out = stepLeveler(*state, p, p);
        }
        EXPECT_NEAR(state->excessFollower, expectedExcess, 0.015 * expectedExcess + 1e-9) << "peak " << k << " x 1.5";
        EXPECT_NEAR(out.levelerReduction, expectedReduction, 0.01) << "peak " << k << " x 1.5";
    }
}

// Seconds until a value rising from 0 first reaches 63 % of where it ends up.
struct Rise
{
    double settled = 0.0;
    long reachedAt = -1;
};

TEST(Leveller, LoudProgrammeBuildsTheReductionInThreeSlowStages)
{
    auto state = makeLeveller();
    Noise noise;
    const long length = 12 * 48000;
    std::vector<double> e(length), r(length), s(length);
    for (long n = 0; n < length; ++n)
    {
        const double x = 1.2 * noise.next();
        const double p[2] = { x, x };
        stepLeveler(*state, p, p);
        e[static_cast<size_t>(n)] = state->excessFollower;
        r[static_cast<size_t>(n)] = state->reductionTracker;
        s[static_cast<size_t>(n)] = state->reductionSlow;
    }
    auto timeConstant = [&](const std::vector<double>& v) {
        const double settled = v[static_cast<size_t>(length - 1)];
        for (long n = 0; n < length; ++n)
            if (v[static_cast<size_t>(n)] >= 0.632 * settled)
                return static_cast<double>(n) / sampleRate;
        return 1e9;
    };
    ASSERT_GT(e[length - 1], 0.1);
    // Each stage follows the one before: about 0.2 s, then 0.5 s more, then 1.4 s more.
    EXPECT_NEAR(timeConstant(e), 0.21, 0.05);
    EXPECT_NEAR(timeConstant(r), 0.21 + 0.52, 0.2);
    EXPECT_NEAR(timeConstant(s), 0.21 + 0.52 + 1.39, 0.45);
    EXPECT_GT(state->reductionSlow, 0.9 * state->reductionTracker);
}
} // namespace

TEST(MeterValues, LimiterAndLevellerReadings)
{
    struct Case
    {
        double divisorLeft;
        double divisorRight;
        double expectedDb;
    };
    const Case cases[] = { { 1.0005, 1.0005, -0.004341 }, { 2.0, 1.0, -6.0206 }, { 0.5, 0.9, 0.0 } };
    for (const auto& c : cases)
    {
        const double d[2] = { c.divisorLeft, c.divisorRight };
        EXPECT_NEAR(limiterGainReductionDb(d), c.expectedDb, 1e-4);
    }
    EXPECT_NEAR(levelerGainReductionDb(1.0 + 1e-10), 0.0, 1e-8);
    EXPECT_NEAR(levelerGainReductionDb(1.5), -3.5218, 1e-4);
    EXPECT_EQ(levelerGainReductionDb(0.2), 0.0);
}

// The run form takes two samples to a vector: each reading must keep the single reading's bits,
// for meter values the leveler gives and for those it never should.
TEST(MeterValues, LevellerReadingsOverARunKeepTheSingleReadingsBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = { 1.0 + 1e-10,
                              1.5,
                              1.0,
                              std::nextafter(1.0, 0.0),
                              std::nextafter(1.0, 2.0),
                              0.0,
                              -0.0,
                              -3.0,
                              std::numeric_limits<double>::denorm_min(),
                              1e308,
                              inf,
                              -inf,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN(),
                              12345.0 };
    constexpr int n = static_cast<int>(sizeof(values) / sizeof(values[0]));
    const auto bits = [](double x) {
        std::uint64_t b = 0;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    // Each value in either place of a pair, and last alone in an odd run.
    for (int shift = 0; shift < 2; ++shift)
    {
        LevellerOutput out[n + 1] {};
        out[0].meterValue = 2.0;
        for (int i = 0; i < n; ++i)
            out[i + shift].meterValue = values[i];
        double gains[n + 1];
        const int count = n + shift;
        levelerMeterGains(out, count, gains);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(bits(gains[i]), bits(levelerMeterGain(out[i].meterValue)))
                << "meter value " << out[i].meterValue << " at " << i;
    }
}
