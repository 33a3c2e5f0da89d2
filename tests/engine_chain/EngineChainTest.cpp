#include "engine/core/Engine.h"
#include "engine/core/EngineState.h"
#include "engine/core/MeterValues.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tarsine;

using namespace testsignals;

namespace
{
std::unique_ptr<EngineState> makeEngine(double codec = 1.0)
{
    auto s = std::make_unique<EngineState>();
    initializeEngine(*s);
    s->codecChoice.store(codec);
    return s;
}

void step(EngineState& s, double left, double right)
{
    s.inputL = left;
    s.inputR = right;
    stepEngine(s);
}

// Dense, loud programme: noise, bass notes, kicks and bright tones, peaks above full scale.
struct Programme
{
    Noise noise { 4242u };
    double left = 0.0;
    double right = 0.0;
    void next(long n)
    {
        const double beat = static_cast<double>(n % 24000) / 48000.0;
        const double kick = std::exp(-beat * 30.0) * std::sin(2.0 * pi * 55.0 * beat * (1.0 + 2.0 * std::exp(-beat * 40.0)));
        const double bass = sine(82.4, n, 0.35) * ((n / 6000) % 2 ? 1.0 : 0.6);
        const double bright = sine(3300.0, n, 0.15) + sine(9100.0, n, 0.12) + sine(14200.0, n, 0.08);
        const double n1 = noise.next(), n2 = noise.next();
        left = 0.9 * kick + bass + bright + 0.35 * n1;
        right = 0.9 * kick + 0.8 * bass + 0.6 * bright + 0.35 * (0.5 * n1 + 0.5 * n2);
    }
};

TEST(EngineChain, NothingReachesTheOutputBeforeThePureDelay)
{
    auto s = makeEngine();
    const long warmUp = 3 * 48000;
    double floorPeak = 0.0;
    for (long n = 0; n < warmUp; ++n)
    {
        step(*s, 0.0, 0.0);
        if (n > warmUp - 48000)
            floorPeak = std::max(floorPeak, std::fabs(s->outputL));
    }
    std::vector<double> out;
    for (long n = 0; n < 5000; ++n)
    {
        const double x = sine(1000.0, n, 0.01) + sine(7000.0, n, 0.01);
        step(*s, x, x);
        out.push_back(s->outputL);
    }
    double early = 0.0, late = 0.0;
    long firstAudible = -1;
    for (long n = 0; n < 5000; ++n)
    {
        const double a = std::fabs(out[static_cast<size_t>(n)]);
        (n < 1369 ? early : late) = std::max(n < 1369 ? early : late, a);
        if (firstAudible < 0 && a > 20.0 * floorPeak)
            firstAudible = n;
    }
    EXPECT_LE(early, 2.0 * floorPeak + 1e-9);
    EXPECT_GT(late, 1000.0 * early);
    // The tone emerges right after the pure delay, behind the filters' short group delays.
    EXPECT_GE(firstAudible, 1369);
    EXPECT_LT(firstAudible, 1369 + 100);
}

struct Reinitialised
{
    double deepestAfter = 0.0; // limiter reduction in dB over the 0.1 s after
    double peakBefore = 0.0;
    double peakAfter = 0.0;
};

Reinitialised reinitialiseMidProgramme(bool divisorAsZero)
{
    Reinitialised r;
    auto s = makeEngine();
    Programme programme;
    long n = 0;
    for (; n < 4 * 48000; ++n)
    {
        programme.next(n);
        step(*s, programme.left, programme.right);
        if (n > 3 * 48000)
            r.peakBefore = std::max(r.peakBefore, std::max(std::fabs(s->outputL), std::fabs(s->outputR)));
    }
    initializeEngine(*s); // a second prepare in the middle of the programme
    if (divisorAsZero)
        s->limiterSideChain.levelerDivisor = 0.0;
    for (long k = 0; k < 4800; ++k, ++n)
    {
        programme.next(n);
        step(*s, programme.left, programme.right);
        r.deepestAfter = std::min(r.deepestAfter, meterGainToDb(s->limiterMeterGain));
        r.peakAfter = std::max(r.peakAfter, std::max(std::fabs(s->outputL), std::fabs(s->outputR)));
    }
    return r;
}

TEST(EngineChain, ReinitialisingMidProgrammeGivesNoClick)
{
    // With the divisor of the gain staging restarted at 0 the first sample divides by
    // 1e-7: a spike of millions that the limiter answers with over 100 dB of reduction,
    // leaving a click in a muted stretch.
    const Reinitialised faulty = reinitialiseMidProgramme(true);
    EXPECT_LT(faulty.deepestAfter, -100.0);

    const Reinitialised fixed = reinitialiseMidProgramme(false);
    // The band computers restart too, so the returning programme is limited harder for a
    // moment (about 20 dB here), but nothing like the collapse above.
    EXPECT_GT(fixed.deepestAfter, -60.0);
    EXPECT_LE(fixed.peakAfter, fixed.peakBefore * 1.05);
}

TEST(EngineChain, TwoEnginesStayBitIdentical)
{
    auto a = makeEngine();
    auto b = makeEngine();
    Programme programme;
    for (long n = 0; n < 2 * 48000; ++n)
    {
        programme.next(n);
        step(*a, programme.left, programme.right);
        step(*b, programme.left, programme.right);
        ASSERT_EQ(a->outputL, b->outputL) << n;
        ASSERT_EQ(a->outputR, b->outputR) << n;
        ASSERT_EQ(a->limiterMeterGain, b->limiterMeterGain) << n;
    }
}

TEST(EngineChain, MasterOutScalesOnlyTheOutput)
{
    auto unity = makeEngine();
    auto quiet = makeEngine();
    quiet->masterOutGain.store(0.1);
    Programme programme;
    for (long n = 0; n < 2 * 48000; ++n)
    {
        programme.next(n);
        step(*unity, programme.left, programme.right);
        step(*quiet, programme.left, programme.right);
        ASSERT_NEAR(quiet->outputL, 0.1 * unity->outputL, 1e-15 * std::fabs(unity->outputL) + 1e-300) << n;
        ASSERT_NEAR(quiet->outputR, 0.1 * unity->outputR, 1e-15 * std::fabs(unity->outputR) + 1e-300) << n;
        ASSERT_EQ(quiet->limiterMeterGain, unity->limiterMeterGain) << n;
        ASSERT_EQ(quiet->levelerMeterGain, unity->levelerMeterGain) << n;
        for (int b = 0; b < 4; ++b)
            ASSERT_EQ(quiet->bandMeterGain[b], unity->bandMeterGain[b]) << n;
    }
}

TEST(EngineChain, SilenceShowsTheLimiterFloorAndNoLevellerReduction)
{
    auto s = makeEngine();
    for (long n = 0; n < 5 * 48000; ++n)
        step(*s, 0.0, 0.0);
    EXPECT_NEAR(meterGainToDb(s->limiterMeterGain), 20.0 * std::log10(1.0 / 1.0005), 1e-6);
    EXPECT_NEAR(meterGainToDb(s->levelerMeterGain), 0.0, 1e-3);
}
} // namespace
