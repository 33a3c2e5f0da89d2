/*
 * Checks the generated filter tables by evaluating them directly, with no engine in the loop.
 * cascadeGainDb gives a cascade's gain at one frequency. The scanning helpers use it to find edge
 * frequencies, stopband maxima and passband ripple. The tests hold these against reference gains
 * and against expected edges. The window test rebuilds a normalised Blackman-Harris window and
 * checks each generated tap for symmetry, unit sum, a rising left half and closeness to that
 * reference.
 */
#include "engine/core/GeneratedFilterCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

using namespace tarsine;

namespace
{
constexpr double pi = 3.141592653589793;

// Each section row is read as gain, the numerator's z^-1 coefficient, then the denominator's z^-1
// and z^-2 coefficients, with the numerator's z^-2 term fixed at 1. At 0 Hz z1 is 1, so a section
// contributes s0*(2+s1)/(1+s2+s3). The product of all sections is converted to dB of magnitude.
double cascadeGainDb(const double (&sections)[generated::ellipticSectionCount][4], double frequencyHz)
{
    // z1 is e^(-jω) for a 48 kHz sample rate, so 24000 Hz lands on z1 = -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * frequencyHz / 48000.0);
    std::complex<double> h = 1.0;
    for (const auto& s : sections)
        h *= s[0] * (1.0 + s[1] * z1 + z1 * z1) / (1.0 + s[2] * z1 + s[3] * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

struct ReferencePoint
{
    double frequencyHz;
    double codecA;
    double codecB;
    double tolerance; // half a unit of the last printed digit, at least 0.05 dB
};

// Gains the codec low-passes are known by (15 kHz cascade, 18.5 kHz cascade).
const ReferencePoint codecReference[] = {
    { 1000.0, -0.09, -0.10, 0.05 },   { 15000.0, -0.10, 0.00, 0.05 },   { 15200.0, -7.8, 0.00, 0.05 },
    { 15500.0, -26.6, -0.02, 0.05 },  { 16000.0, -57.6, -0.07, 0.05 },  { 17000.0, -85.1, -0.04, 0.05 },
    { 18500.0, -85.3, -0.10, 0.05 },  { 18700.0, -86.6, -13.2, 0.05 },  { 19000.0, -90.9, -39.1, 0.05 },
    { 19500.0, -101.0, -85.4, 0.5 },  { 24000.0, -85.0, -85.0, 0.05 },
};

TEST(GeneratedFilters, CodecLowPassesMatchEveryReferencePoint)
{
    // Every reference frequency is checked against both cascades, each with its own expected gain.
    for (const auto& p : codecReference)
    {
        EXPECT_NEAR(cascadeGainDb(generated::codecLowPass15k, p.frequencyHz), p.codecA, p.tolerance) << p.frequencyHz;
        EXPECT_NEAR(cascadeGainDb(generated::codecLowPass18k5, p.frequencyHz), p.codecB, p.tolerance) << p.frequencyHz;
    }
}

// First frequency (0.5 Hz grid) at which the gain falls below the given level.
double firstFrequencyBelow(const double (&sections)[generated::ellipticSectionCount][4], double startHz, double levelDb)
{
    // Stops at the first 0.5 Hz step below the level. If the gain never falls below it, the loop
    // ends and 24000 is returned as a sentinel.
    for (double f = startHz; f < 24000.0; f += 0.5)
        if (cascadeGainDb(sections, f) < levelDb)
            return f;
    return 24000.0;
}

double largestGainFrom(const double (&sections)[generated::ellipticSectionCount][4], double startHz)
{
    // Starting at -1000 dB lets the first evaluated gain replace it. The 1 Hz grid includes the
    // Nyquist frequency itself.
    double largest = -1000.0;
    for (double f = startHz; f <= 24000.0; f += 1.0)
        largest = std::max(largest, cascadeGainDb(sections, f));
    return largest;
}

double passbandExtremes(const double (&sections)[generated::ellipticSectionCount][4], double edgeHz, double& lowest)
{
    double highest = -1000.0;
    lowest = 1000.0;
    // The 5 Hz grid includes 0 Hz, and it includes the edge whenever the edge is a multiple of 5.
    for (double f = 0.0; f <= edgeHz; f += 5.0)
    {
        const double g = cascadeGainDb(sections, f);
        highest = std::max(highest, g);
        lowest = std::min(lowest, g);
    }
    return highest;
}

TEST(GeneratedFilters, LimiterLowPassEdgesAndStopband)
{
    EXPECT_NEAR(firstFrequencyBelow(generated::limiterLowPass19k, 18000.0, -3.0), 19080.0, 20.0);
    EXPECT_NEAR(firstFrequencyBelow(generated::limiterLowPass19k, 18000.0, -80.0), 19800.0, 50.0);
    // The limit of -79.999 rather than -80 leaves room for rounding in a stopband designed at 80
    // dB.
    EXPECT_LE(largestGainFrom(generated::limiterLowPass19k, 19800.0), -79.999);
    double lowest = 0.0;
    // The passband must top out at 0 dB, and its ripple must bottom out at -0.1 dB.
    EXPECT_NEAR(passbandExtremes(generated::limiterLowPass19k, 19000.0, lowest), 0.0, 1e-3);
    EXPECT_NEAR(lowest, -0.1, 1e-3);
}

TEST(GeneratedFilters, HfLowPassesEdgesAndStopband)
{
    struct Case
    {
        const char* name;
        const double (&sections)[generated::ellipticSectionCount][4];
        double passbandEdge;
        double minus3dB;
        double minus80dB;
    };
    const Case cases[] = {
        { "detector 14.5 kHz", generated::hfDetectorLowPass14k5, 14500.0, 14600.0, 15500.0 },
        { "second path 16 kHz", generated::hfSecondPathLowPass16k, 16000.0, 16084.0, 16914.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each scan starts 500 Hz below the passband edge, so the crossing found is the one near
        // the band edge.
        EXPECT_NEAR(firstFrequencyBelow(c.sections, c.passbandEdge - 500.0, -3.0), c.minus3dB, 20.0);
        EXPECT_NEAR(firstFrequencyBelow(c.sections, c.passbandEdge - 500.0, -80.0), c.minus80dB, 50.0);
        // Starting 50 Hz past the nominal -80 dB point covers the tolerance allowed in the
        // previous check.
        EXPECT_LE(largestGainFrom(c.sections, c.minus80dB + 50.0), -79.999);
        double lowest = 0.0;
        EXPECT_NEAR(passbandExtremes(c.sections, c.passbandEdge, lowest), 0.0, 1e-3);
        EXPECT_NEAR(lowest, -0.15, 1e-3);
    }
}

// Normalised four-term Blackman-Harris window of the given length.
std::vector<double> blackmanHarris(int length)
{
    std::vector<double> w(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n)
    {
        // Dividing by length-1 places both end taps at the window's minimum:
        // 0.35875-0.48829+0.14128-0.01168 = 0.00006 before normalisation.
        const double x = 2.0 * pi * n / (length - 1);
        w[static_cast<size_t>(n)] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    }
    // Normalising to unit sum matches the rule the generated taps keep, so the shapes can be
    // compared tap by tap.
    const double sum = std::accumulate(w.begin(), w.end(), 0.0);
    for (auto& v : w)
        v /= sum;
    return w;
}

struct WindowCase
{
    const double* taps;
    int length;
    double centre;
    double end;
    double closeness; // relative distance allowed from the normalised Blackman-Harris window
};

TEST(GeneratedFilters, SmoothingWindowsAreSymmetricUnitSumBellsNearBlackmanHarris)
{
    const WindowCase cases[] = {
        { generated::reductionWindow, generated::reductionWindowLength, 0.02629712213424743, 1.5775109173966546e-06, 2e-4 },
        { generated::divisorWindow, generated::divisorWindowLength, 0.027334190666062137, 1.6351829227607266e-06, 3e-3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        // For an odd length this is the single centre tap; for example, length 5 gives index 2.
        const int mid = c.length / 2;
        // Exact equality with the printed values pins the generated tables bit for bit.
        EXPECT_EQ(c.taps[mid], c.centre);
        EXPECT_EQ(c.taps[0], c.end);
        EXPECT_EQ(c.taps[c.length - 1], c.end);
        EXPECT_NEAR(std::accumulate(c.taps, c.taps + c.length, 0.0), 1.0, 1e-15);
        const auto reference = blackmanHarris(c.length);
        for (int k = 0; k < c.length; ++k)
        {
            EXPECT_EQ(c.taps[k], c.taps[c.length - 1 - k]) << k;
            // The tolerance scales with each reference tap, so tail taps near 1.6e-6 are held as
            // tightly in ratio as the centre.
            EXPECT_NEAR(c.taps[k], reference[static_cast<size_t>(k)], c.closeness * reference[static_cast<size_t>(k)]) << k;
            // Strictly rising taps up to mid, combined with the symmetry check, give a
            // single-peaked bell.
            if (k > 0 && k <= mid)
            {
                EXPECT_GT(c.taps[k], c.taps[k - 1]) << k;
            }
        }
    }
}
} // namespace
