// Each fixed filter of the first half of the chain checked against its design
// rule at a handful of frequencies. The reference values come from the design
// rule itself (Butterworth, Chebyshev, elliptic with the stated order, ripple
// and attenuation), so one mistyped digit in a coefficient table shows up here.
#include "CoreTestSupport.h"

#include "engine/core/BandFeedback.h"
#include "engine/core/BandGain.h"
#include "engine/core/BandLevels.h"
#include "engine/core/FreezeGate.h"
#include "engine/core/InputStage.h"
#include "engine/core/KWeighting.h"
#include "engine/core/SoftClip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tarsine;

namespace
{
using coretest::cascadeMagnitudeDb;

struct ResponsePoint
{
    const char* filter;
    std::function<double(double)> magnitudeDb;
    double frequency;
    double expectedDb;
};

double lowDetectorChebyshev(double f)
{
    const GainSection sections[5] = { bandlevels::lowDetectorSections[1], bandlevels::lowDetectorSections[2],
                                      bandlevels::lowDetectorSections[3], bandlevels::lowDetectorSections[4],
                                      bandlevels::lowDetectorSections[5] };
    return cascadeMagnitudeDb(sections, f, bandlevels::lowDetectorGain);
}

double single(const GainSection& s, double f)
{
    const GainSection sections[1] = { s };
    return cascadeMagnitudeDb(sections, f);
}

TEST(FixedFilters, MagnitudeResponsesMatchTheirDesigns)
{
    const auto hp25 = [](double f) { return cascadeMagnitudeDb(inputstage::highPass25, f); };
    const auto lpA = [](double f) { return cascadeMagnitudeDb(inputstage::lowPassA, f); };
    const auto lpB = [](double f) { return cascadeMagnitudeDb(inputstage::lowPassB, f); };
    const auto low100 = [](double f) { return single(bandlevels::lowDetectorSections[0], f); };
    const auto clip90 = [](double f) { return single(softclip::lowPass90Hz, f); };
    const auto clip300 = [](double f) { return single(softclip::lowPass300Hz, f); };

    const ResponsePoint points[] = {
        // 4th-order Butterworth high-pass at 25 Hz
        { "hp25", hp25, 10, -31.8381 }, { "hp25", hp25, 20, -8.4264 }, { "hp25", hp25, 25, -3.0103 },
        { "hp25", hp25, 50, -0.0169 }, { "hp25", hp25, 1000, 0.0 },
        // elliptic 10th order, 0.15 dB, 80 dB, 18.5 kHz
        { "lpA", lpA, 100, -0.1500 }, { "lpA", lpA, 1000, -0.1453 }, { "lpA", lpA, 10000, -0.0463 },
        { "lpA", lpA, 18000, -0.1204 }, { "lpA", lpA, 18500, -0.1500 }, { "lpA", lpA, 19000, -48.1651 },
        { "lpA", lpA, 19190, -82.6957 }, { "lpA", lpA, 20000, -100.7593 }, { "lpA", lpA, 23000, -100.9531 },
        // elliptic 10th order, 0.1 dB, 80 dB, 20 kHz
        { "lpB", lpB, 100, -0.1000 }, { "lpB", lpB, 1000, -0.0984 }, { "lpB", lpB, 10000, -0.0001 },
        { "lpB", lpB, 19000, -0.0151 }, { "lpB", lpB, 20000, -0.1000 }, { "lpB", lpB, 20550, -81.1943 },
        { "lpB", lpB, 21000, -81.3333 }, { "lpB", lpB, 23000, -85.2029 },
        // 2nd-order Butterworth high-pass at 100 Hz
        { "low100", low100, 50, -12.3047 }, { "low100", low100, 100, -3.0103 }, { "low100", low100, 200, -0.2632 },
        { "low100", low100, 1000, -0.0004 },
        // Chebyshev type I high-pass, 10th order, 0.01 dB ripple, edge 50 Hz
        { "cheb", lowDetectorChebyshev, 20, -103.6973 }, { "cheb", lowDetectorChebyshev, 30, -63.0311 },
        { "cheb", lowDetectorChebyshev, 40, -27.8199 }, { "cheb", lowDetectorChebyshev, 46.7, -3.0483 },
        { "cheb", lowDetectorChebyshev, 50, -0.0100 }, { "cheb", lowDetectorChebyshev, 60, -0.0083 },
        { "cheb", lowDetectorChebyshev, 1000, -0.0077 },
        // 2nd-order Butterworth low-passes of the clip errors
        { "clip90", clip90, 10, -0.0007 }, { "clip90", clip90, 90, -3.0103 }, { "clip90", clip90, 300, -20.9522 },
        { "clip90", clip90, 1000, -41.8552 },
        { "clip300", clip300, 100, -0.0533 }, { "clip300", clip300, 300, -3.0103 },
        { "clip300", clip300, 1000, -20.9726 }, { "clip300", clip300, 3000, -40.2235 },
    };

    for (const ResponsePoint& p : points)
        EXPECT_NEAR(p.magnitudeDb(p.frequency), p.expectedDb, 0.001 + 1e-5 * std::fabs(p.expectedDb))
            << p.filter << " at " << p.frequency << " Hz";
}

TEST(FixedFilters, KWeightingHasUnitLoudnessAt997HzAndTheHighShelf)
{
    const auto k = [](double f) {
        return coretest::biquadMagnitudeDb(kWeightingShelf, f) + coretest::biquadMagnitudeDb(kWeightingHighPass, f);
    };
    // The -0.691 offset of the loudness formula cancels the weighting's gain at 997 Hz.
    EXPECT_NEAR(k(997.0), 0.691, 0.005);
    EXPECT_NEAR(k(10000.0), 4.0, 0.1);
    // The RLB high-pass: two real poles near 38 Hz.
    EXPECT_NEAR(k(38.0), -6.0, 0.2);
    EXPECT_LT(k(10.0), -15.0);
}

struct OnePoleCase
{
    const char* name;
    OnePole coefficients;
    double cutoff;
    bool highPass;
};

// b and p of every one-pole filter follow from its cutoff by the bilinear transform.
TEST(FixedFilters, OnePoleCoefficientsBelongToTheirCutoffs)
{
    const OnePoleCase cases[] = {
        { "input 1 Hz", inputstage::oneHertz, 1.0, false },
        { "gate enable 0.1 Hz", freezegate::enable01Hz, 0.1, false },
        { "gate 50 Hz high-pass", freezegate::highPass50Hz, 50.0, true },
        { "gate 5 kHz", freezegate::lowPass5kHz, 5000.0, false },
        { "gate 0.33 Hz", freezegate::lowPass033Hz, 0.33, false },
        { "gate 500 Hz", freezegate::lowPass500Hz, 500.0, false },
        { "gate 20 Hz", freezegate::lowPass20Hz, 20.0, false },
        { "weights 0.08 Hz", bandlevels::lowPass008Hz, 0.08, false },
        { "levels 0.2 Hz", bandlevels::lowPass02Hz, 0.2, false },
        { "levels 3 Hz", bandlevels::lowPass3Hz, 3.0, false },
        { "levels 2 Hz", bandlevels::lowPass2Hz, 2.0, false },
        { "detector 5 Hz high-pass", bandgain::highPass5Hz, 5.0, true },
        { "gain 250 Hz", bandgain::lowPass250Hz, 250.0, false },
        { "common 2 Hz", bandgain::lowPass2Hz, 2.0, false },
        { "detector 500 Hz", bandgain::lowPass500Hz, 500.0, false },
        { "overload 0.7 Hz", bandgain::lowPass07Hz, 0.7, false },
        { "saw 1 Hz", bandgain::lowPass1Hz, 1.0, false },
        { "clip level 3 Hz", softclip::lowPass3Hz, 3.0, false },
        { "clip threshold 1 Hz", softclip::lowPass1Hz, 1.0, false },
        { "clip activity 5 Hz", bandfeedback::lowPass5Hz, 5.0, false },
        { "clip activity 2 Hz", bandfeedback::lowPass2Hz, 2.0, false },
    };

    for (const OnePoleCase& c : cases)
    {
        const double k = std::tan(coretest::pi * c.cutoff / coretest::sampleRate);
        const double b = c.highPass ? 1.0 / (1.0 + k) : k / (1.0 + k);
        const double p = (1.0 - k) / (1.0 + k);
        EXPECT_NEAR(c.coefficients.b, b, 1e-12 * b) << c.name;
        EXPECT_NEAR(c.coefficients.p, p, 1e-12) << c.name;
    }
}

TEST(FixedFilters, GateHeadroomIsFifteenDecibels)
{
    EXPECT_NEAR(coretest::toDb(freezegate::thresholdHeadroom), 15.0, 1e-12);
}
} // namespace
