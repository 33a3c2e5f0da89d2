/*
 * Tests the bass divider, the codec-dependent AAC equaliser and the parametric equaliser design.
 * Stage builds both states on the heap, sets up their filters and presets the divider's level
 * low-passes. The stage tests then push one sample at a time through stepBassDivider and, where
 * asked, stepAacEqualiser, and look at the peaks. The design tests compute the biquad's response
 * on the unit circle with responseAt and compare it with the requested gain, centre and bandwidth,
 * plus a closed form for one case.
 */
#include "engine/core/BassDividerAacEqualiser.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>
#include <memory>

using namespace tarsine;

using namespace testsignals;

namespace
{
struct Stage
{
    std::unique_ptr<BassDividerState> divider = std::make_unique<BassDividerState>();
    std::unique_ptr<AacEqualiserState> equaliser = std::make_unique<AacEqualiserState>();
    Stage()
    {
        setupSlopeFilter(divider->slopeFilter);
        setupAacEqualiser(*equaliser);
        // Level low-passes as after a while of programme: the division ratio at 1.
        for (double& r : divider->ratioLowPass)
            r = 0.5;
    }
};

TEST(BassDivider, MidrangeToneComesOutAtHalfItsLevel)
{
    struct Case
    {
        double codec;
        bool equalise;
        double expected;
        double tolerance;
    };
    // The cuts at 250 Hz and 4.5 kHz leave 1 kHz within a few hundredths of a dB.
    const Case cases[] = { { 0.0, false, 0.5, 0.002 }, { 1.0, true, 0.55, 0.004 }, { 3.0, true, 0.55, 0.002 } };
    for (const auto& c : cases)
    {
        Stage stage;
        PeakMeter meter { 96000 };
        for (long n = 0; n < 144000; ++n)
        {
            double l = sine(1000.0, n), r = l;
            stepBassDivider(*stage.divider, l, r);
            if (c.equalise)
                stepAacEqualiser(*stage.equaliser, c.codec, l, r);
            meter.add(n, l);
        }
        EXPECT_NEAR(meter.peak, c.expected, c.tolerance) << c.codec;
    }
}

TEST(BassDivider, LoudBassIsDividedOverAboutASecond)
{
    Stage stage;
    // State carries over between calls, so the windows whose results are dropped just move time
    // on. The windows measured are 0 to 0.1 s, 0.45 to 0.55 s and 2.0 to 2.1 s.
    auto windowPeak = [&](long from, long to) {
        double peak = 0.0;
        for (long n = from; n < to; ++n)
        {
            double l = sine(50.0, n, 2.0), r = l;
            stepBassDivider(*stage.divider, l, r);
            peak = std::max(peak, std::fabs(l));
        }
        return peak;
    };
    // 50 Hz at amplitude 2: the low band carries 1.6, the high band 0.4, in phase, so
    // the low band's surplus of about 0.8 lets the division ratio settle near 1.8.
    const double start = windowPeak(0, 4800);
    windowPeak(4800, 21600);
    const double afterHalfSecond = windowPeak(21600, 26400);
    windowPeak(26400, 96000);
    const double settled = windowPeak(96000, 100800);
    EXPECT_NEAR(start, 1.0, 0.05);
    EXPECT_LT(afterHalfSecond, 0.85 * start);
    EXPECT_GT(afterHalfSecond, settled + 0.03);
    // 0.5 × (1.6 / 1.8 + 0.4) = 0.5 × (0.889 + 0.4) ≈ 0.644.
    EXPECT_NEAR(settled, 0.5 * (1.6 / 1.8 + 0.4), 0.04);
}

TEST(AacEqualiser, OtherCodecsGetTheDividerOutputRaisedByOnePointOne)
{
    for (const double codec : { 0.0, 2.0, 3.0 })
    {
        Stage stage;
        Noise noise;
        for (long n = 0; n < 5000; ++n)
        {
            const double inL = noise.next(), inR = noise.next();
            double l = inL, r = inR;
            stepAacEqualiser(*stage.equaliser, codec, l, r);
            // Exact equality: for these codecs the equaliser only scales by 1.1.
            ASSERT_EQ(l, inL * 1.1);
            ASSERT_EQ(r, inR * 1.1);
        }
    }
}

std::complex<double> responseAt(const double (&b)[3], const double (&a)[3], double normalisedFrequency)
{
    // z^-1 = e^(-iπf), with f normalised to Nyquist, so f = 1 is Nyquist and f = 0 is DC.
    const std::complex<double> z1 = std::polar(1.0, -pi * normalisedFrequency);
    return (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1);
}

TEST(ParametricEqDesign, PeakGainAtTheCentreAndHalfGainAtTheBandEdges)
{
    struct Case
    {
        double gainDb;
        double centre;    // normalised to Nyquist
        double bandwidth; // normalised to Nyquist
    };
    const Case cases[] = { { -1.0, 250.0 / 24000.0, 100.0 / 24000.0 }, { -1.0, 4500.0 / 24000.0, 2000.0 / 24000.0 },
                           { 0.3, 3000.0 / 24000.0, 2500.0 / 24000.0 }, { 6.0, 0.5, 0.1 } };
    for (const auto& c : cases)
    {
        double b[3], a[3];
        designParametricEq(c.gainDb, c.centre, c.bandwidth, b, a);
        EXPECT_NEAR(20.0 * std::log10(std::abs(responseAt(b, a, c.centre))), c.gainDb, 1e-9);
        EXPECT_NEAR(20.0 * std::log10(std::abs(responseAt(b, a, 0.0))), 0.0, 1e-9);
        // The band edges (half the peak gain in dB) lie bandwidth apart around the centre.
        double lowEdge = 0.0, highEdge = 0.0;
        // A scan of about a million points in steps of 1e-6. lowEdge is the first frequency whose
        // |dB| reaches half the peak gain and highEdge the last, so their distance is the measured
        // bandwidth.
        for (double f = 1e-6; f < 1.0; f += 1e-6)
        {
            const double db = 20.0 * std::log10(std::abs(responseAt(b, a, f)));
            const bool inside = std::fabs(db) >= std::fabs(c.gainDb / 2.0);
            if (inside && lowEdge == 0.0)
                lowEdge = f;
            if (inside)
                highEdge = f;
        }
        EXPECT_NEAR(highEdge - lowEdge, c.bandwidth, 1e-4) << c.gainDb;
    }
}

TEST(ParametricEqDesign, SpecialCases)
{
    double b[3], a[3];
    // Zero gain must give the identity filter, with b = a = 1, 0, 0.
    designParametricEq(0.0, 0.3, 0.1, b, a);
    EXPECT_EQ((std::vector<double> { b[0], b[1], b[2], a[0], a[1], a[2] }), (std::vector<double> { 1, 0, 0, 1, 0, 0 }));

    // At a centre of 0.5 the middle coefficients must vanish exactly. The others are checked
    // against the closed form below.
    designParametricEq(-2.0, 0.5, 0.2, b, a);
    EXPECT_EQ(b[1], 0.0);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(a[0], 1.0);
    // numerator u, 0, -w and denominator 1, 0, -v with u = (l t + h)/(h + t) etc.
    const double g2 = std::pow(10.0, -0.2), gb2 = std::pow(10.0, -0.1), t = std::tan(0.2 * pi / 2.0);
    const double h = std::sqrt((g2 - gb2) / (gb2 - 1.0)), l = std::sqrt(g2);
    EXPECT_DOUBLE_EQ(b[0], (l * t + h) / (h + t));
    EXPECT_DOUBLE_EQ(b[2], -(l * t - h) / (h + t));
    EXPECT_DOUBLE_EQ(a[2], -(t - h) / (h + t));
}
} // namespace
