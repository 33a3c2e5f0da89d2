/*
 * Tests the four-band crossover and the slope-filter design it is built from. designSlopeFilter
 * fills four low/high section pairs and a polarity from a cutoff, order and rate; the tests check
 * printed coefficients, which sections each order uses, that low plus polarity times high is
 * all-pass, and the clamp below half the rate. The crossover runs sample by sample through step,
 * and its impulse responses become spectra through a direct z-transform sum. Further tests cover
 * band sums, the 120 Hz meeting point, band placement and signs, and setup after use.
 */
#include "CoreTestSupport.h"

#include "engine/core/Crossover.h"
#include "engine/core/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using namespace tarsine;

namespace
{
std::unique_ptr<CrossoverFilter> makeCrossover()
{
    auto c = std::make_unique<CrossoverFilter>();
    // The crossover is designed here, before any step; FirstStepFiltersWithTheRealDesign relies on
    // that.
    setupCrossover(*c);
    return c;
}

CrossoverBands step(CrossoverFilter& c, double x)
{
    // Tunables are set again before every sample, and the same value goes to both channels, so the
    // tests read the left channel only.
    setFixedCrossoverTunables(c);
    return stepCrossover(c, { x, x });
}

TEST(DesignSlopeFilter, SecondOrderAt120HzGivesThePrintedSections)
{
    SlopeFilterDesign d {};
    designSlopeFilter(d, 120.0, 2.0, 48000.0);
    // At order 2 only sections 0 and 2 carry coefficients; sections 1 and 3 stay identity.
    for (int s : { 0, 2 })
    {
        // Low b0 = b1 and high b0 = -b1, and the numbers are tied: 0.00779293629195 +
        // 0.992207063708 ≈ 1, and 0.00779293629195 - 0.992207063708 ≈ -0.984414127416, the shared
        // a1.
        EXPECT_NEAR(d.lowNumerators[s][0], 0.00779293629195, 1e-14);
        EXPECT_NEAR(d.lowNumerators[s][1], 0.00779293629195, 1e-14);
        EXPECT_EQ(d.lowNumerators[s][2], 0.0);
        EXPECT_NEAR(d.highNumerators[s][0], 0.992207063708, 1e-12);
        EXPECT_NEAR(d.highNumerators[s][1], -0.992207063708, 1e-12);
        EXPECT_EQ(d.lowDenominators[s][0], 1.0);
        EXPECT_NEAR(d.lowDenominators[s][1], -0.984414127416, 1e-12);
        EXPECT_EQ(d.lowDenominators[s][2], 0.0);
        // Low and high share their denominators exactly, so they are compared byte for byte.
        EXPECT_EQ(std::memcmp(d.highDenominators[s], d.lowDenominators[s], sizeof(d.lowDenominators[s])), 0);
    }
    for (int s : { 1, 3 })
    {
        EXPECT_EQ(d.lowNumerators[s][0], 1.0);
        EXPECT_EQ(d.lowNumerators[s][1], 0.0);
        EXPECT_EQ(d.lowDenominators[s][1], 0.0);
        EXPECT_EQ(d.highNumerators[s][0], 1.0);
    }
    // In this test order 2 yields polarity -1; the table below gives -1 for orders 2 and 6 and +1
    // for orders 1, 4 and 7.
    EXPECT_EQ(d.polarity, -1.0);
}

bool isIdentity(const double (&b)[3], const double (&a)[3])
{
    // Exact comparisons: a section counts as unused only when its coefficients are exactly the
    // identity.
    return b[0] == 1.0 && b[1] == 0.0 && b[2] == 0.0 && a[0] == 1.0 && a[1] == 0.0 && a[2] == 0.0;
}

// Magnitude of low + polarity * high of a design at f.
double allPassMagnitude(const SlopeFilterDesign& d, double f)
{
    const std::complex<double> z1 = coretest::unitDelay(f);
    // Same z^-1 substitution as cascadeMagnitudeDb, but dividing by an explicit a[0].
    const auto section = [&](const double (&b)[3], const double (&a)[3]) {
        return (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1);
    };
    std::complex<double> low = 1.0, high = 1.0;
    for (int s = 0; s < 4; ++s)
    {
        low *= section(d.lowNumerators[s], d.lowDenominators[s]);
        high *= section(d.highNumerators[s], d.highDenominators[s]);
    }
    // For a complementary pair this magnitude is 1 at every frequency; without the polarity sign
    // the order-2 pairs would not sum to an all-pass.
    return std::abs(low + d.polarity * high);
}

struct OrderCase
{
    double order;
    bool sectionUsed[4];
    double polarity;
};

TEST(DesignSlopeFilter, OrdersFillTheSectionsAndGiveAllPassPairs)
{
    // Order 1 uses section 0 only, orders 2 and 4 use sections 0 and 2, and orders 6 and 7 use all
    // four.
    const OrderCase cases[] = {
        { 1, { true, false, false, false }, 1.0 },
        { 2, { true, false, true, false }, -1.0 },
        { 4, { true, false, true, false }, 1.0 },
        { 6, { true, true, true, true }, -1.0 },
        { 7, { true, true, true, true }, 1.0 },
    };
    for (const OrderCase& c : cases)
    {
        SlopeFilterDesign d {};
        designSlopeFilter(d, 1000.0, c.order, 48000.0);
        EXPECT_EQ(d.polarity, c.polarity) << "order " << c.order;
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(! isIdentity(d.lowNumerators[s], d.lowDenominators[s]), c.sectionUsed[s])
                << "order " << c.order << " section " << s + 1;
        // Frequencies from 20 Hz to 20 kHz lie on both sides of the 1 kHz cutoff.
        for (double f : { 20.0, 300.0, 1000.0, 5000.0, 20000.0 })
            EXPECT_NEAR(allPassMagnitude(d, f), 1.0, 1e-9) << "order " << c.order << " at " << f;
    }

    // Order 4: the second-order Butterworth section with alpha = sqrt(2).
    SlopeFilterDesign d4 {};
    designSlopeFilter(d4, 1000.0, 4.0, 48000.0);
    // k is the bilinear pre-warped frequency tan(πf/fs).
    const double k = std::tan(coretest::pi * 1000.0 / 48000.0);
    EXPECT_NEAR(d4.lowDenominators[0][2], (1.0 - std::sqrt(2.0) * k + k * k) / (1.0 + std::sqrt(2.0) * k + k * k), 1e-15);
}

TEST(DesignSlopeFilter, FrequenciesAtOrAboveHalfTheRateAreDesignedJustBelowIt)
{
    SlopeFilterDesign at {}, above {}, limit {};
    // Cutoffs of 24000 and 30000 Hz must produce exactly the bytes of a 23999 Hz design at this
    // rate.
    designSlopeFilter(at, 24000.0, 2.0, 48000.0);
    designSlopeFilter(above, 30000.0, 2.0, 48000.0);
    designSlopeFilter(limit, 23999.0, 2.0, 48000.0);
    EXPECT_EQ(std::memcmp(&at, &limit, sizeof(at)), 0);
    EXPECT_EQ(std::memcmp(&above, &limit, sizeof(above)), 0);
}

TEST(SortThreeWithIndex, SortsStablyWithNaNLast)
{
    struct Case
    {
        double in[3];
        double sorted[3];
        int origin[3];
    };
    const double nan = std::nan("");
    // origin gives the 1-based input position behind each sorted slot: {5500, 120, 880} sorts to
    // {120, 880, 5500} from inputs 2, 3 and 1; ties keep their input order, and NaN goes last.
    const Case cases[] = {
        { { 5500, 120, 880 }, { 120, 880, 5500 }, { 2, 3, 1 } },
        { { 7, 7, 7 }, { 7, 7, 7 }, { 1, 2, 3 } },
        { { nan, 2, 1 }, { 1, 2, nan }, { 3, 2, 1 } },
        { { 3, 1, 3 }, { 1, 3, 3 }, { 2, 1, 3 } },
    };
    for (const Case& c : cases)
    {
        double sorted[3];
        int origin[3];
        sortThreeWithIndex(c.in, sorted, origin);
        for (int i = 0; i < 3; ++i)
        {
            // NaN never equals itself, so it is checked with isnan.
            if (std::isnan(c.sorted[i]))
                EXPECT_TRUE(std::isnan(sorted[i]));
            else
                EXPECT_EQ(sorted[i], c.sorted[i]);
            EXPECT_EQ(origin[i], c.origin[i]);
        }
    }
}

TEST(StepBiquadSection, NormalisesByA0)
{
    // With b and a both scaled by 2, dividing by a0 leaves an identity section, so each output
    // must equal its input exactly, in both channels.
    const double b[3] = { 2.0, 0.0, 0.0 };
    const double a[3] = { 2.0, 0.0, 0.0 };
    StereoSectionState state;
    for (double x : { 0.3, -1.0, 0.25 })
    {
        const StereoSample y = stepBiquadSection(b, a, { x, -x }, state);
        EXPECT_EQ(y.left, x);
        EXPECT_EQ(y.right, -x);
    }
}

// Impulse responses of the four bands, left channel.
struct BandResponses
{
    // Indexed low, mid, pres, high, in the order of CrossoverBands.
    std::vector<double> band[4];
};

BandResponses impulseResponses(long length)
{
    // A fresh crossover starts each response from zero state.
    auto c = makeCrossover();
    BandResponses r;
    for (long n = 0; n < length; ++n)
    {
        const CrossoverBands b = step(*c, n == 0 ? 1.0 : 0.0);
        r.band[0].push_back(b.low.left);
        r.band[1].push_back(b.mid.left);
        r.band[2].push_back(b.pres.left);
        r.band[3].push_back(b.high.left);
    }
    return r;
}

std::complex<double> spectrum(const std::vector<double>& h, double f)
{
    // Sums h[n]·z^-n at z = e^(j2πf/fs), the spectrum of the truncated response; zn builds the
    // powers of z^-1 by repeated multiplication.
    std::complex<double> sum = 0.0;
    const std::complex<double> z1 = coretest::unitDelay(f);
    std::complex<double> zn = 1.0;
    for (double x : h)
    {
        sum += x * zn;
        zn *= z1;
    }
    return sum;
}

TEST(Crossover, BandsSumToAnAllPass)
{
    const BandResponses r = impulseResponses(48000);
    std::vector<double> sum(r.band[0].size());
    for (size_t n = 0; n < sum.size(); ++n)
        sum[n] = r.band[0][n] + r.band[1][n] + r.band[2][n] + r.band[3][n];
    for (double f : { 20.0, 60.0, 120.0, 400.0, 880.0, 2000.0, 5500.0, 12000.0, 20000.0 })
        EXPECT_NEAR(std::abs(spectrum(sum, f)), 1.0, 1e-6) << f << " Hz";
}

TEST(Crossover, LowAndMidMeetAtMinus6DbAt120Hz)
{
    const BandResponses r = impulseResponses(48000);
    const double low = std::abs(spectrum(r.band[0], 120.0));
    const double mid = std::abs(spectrum(r.band[1], 120.0));
    EXPECT_NEAR(low, mid, 1e-9);
    // Half the input, less the 880 Hz low-pass ahead of both (-0.16 dB at 120 Hz).
    const double k120 = std::tan(coretest::pi * 120.0 / 48000.0);
    const double k880 = std::tan(coretest::pi * 880.0 / 48000.0);
    // Magnitude of two first-order 880 Hz low-passes at 120 Hz: each contributes 1/sqrt(1 +
    // (k120/k880)^2).
    const double lp880 = 1.0 / (1.0 + (k120 / k880) * (k120 / k880));
    EXPECT_NEAR(coretest::toDb(low), -6.0206 + coretest::toDb(lp880), 0.01);
    // Low and mid are in phase at 120 Hz, so their complex sum is the full lp880, with each band
    // at half of it.
    EXPECT_NEAR(std::abs(spectrum(r.band[0], 120.0) + spectrum(r.band[1], 120.0)), lp880, 1e-6);
}

struct ToneCase
{
    double frequency;
    int band;
};

// A tone lands in its band; MID and PRES come out inverted, HIGH keeps the sign
// of the two high-passes.
TEST(Crossover, TonesLandInTheirBands)
{
    // One tone per band, with band indices 0 to 3 running from low to high.
    const ToneCase cases[] = { { 50.0, 0 }, { 350.0, 1 }, { 2200.0, 2 }, { 10000.0, 3 } };
    for (const ToneCase& c : cases)
    {
        auto x = makeCrossover();
        double energy[4] = {};
        for (long n = 0; n < 96000; ++n)
        {
            const double in = coretest::sine(c.frequency, n);
            const CrossoverBands b = step(*x, in);
            // The first second is skipped so that start-up transients do not count towards the
            // energy.
            if (n < 48000)
                continue;
            const double v[4] = { b.low.left, b.mid.left, b.pres.left, b.high.left };
            for (int i = 0; i < 4; ++i)
            {
                energy[i] += v[i] * v[i];
            }
        }
        const double total = energy[0] + energy[1] + energy[2] + energy[3];
        // At least 90 % of the settled energy must fall in the expected band.
        EXPECT_GT(energy[c.band] / total, 0.9) << c.frequency << " Hz";
    }

}

// One branch of a plain (uncompensated, uninverted) chain of slope filters.
struct PlainBranch
{
    double frequency;
    bool high;
};

struct SignCase
{
    double frequency;
    int band;
    // Two order-2 slope filters in series, each taken as its plain low or high branch.
    PlainBranch chain[2];
    double expectedSign;
};

// Each band against the plain chain of its two branches. The inversions of the
// high branches count, and so does the phase-compensating all-pass at 120 Hz,
// which is -1 well above 120 Hz: MID comes out inverted, PRES keeps the sign of
// its plain chain and HIGH is inverted.
TEST(Crossover, BandSignsAgainstThePlainBranchChains)
{
    const SignCase cases[] = {
        { 350.0, 1, { { 880.0, false }, { 120.0, true } }, -1.0 },
        { 2200.0, 2, { { 880.0, true }, { 5500.0, false } }, 1.0 },
        { 10000.0, 3, { { 880.0, true }, { 5500.0, true } }, -1.0 },
        { 50.0, 0, { { 880.0, false }, { 120.0, false } }, 1.0 },
    };
    for (const SignCase& c : cases)
    {
        auto x = makeCrossover();
        SlopeFilterDesign designs[2] {};
        // One state per used section (0 and 2, mapped to s / 2) per branch.
        StereoSectionState states[2][2];
        for (int i = 0; i < 2; ++i)
            designSlopeFilter(designs[i], c.chain[i].frequency, 2.0, 48000.0);

        double agreement = 0.0;
        double energy = 0.0;
        for (long n = 0; n < 48000; ++n)
        {
            const double in = coretest::sine(c.frequency, n);
            StereoSample plain { in, in };
            for (int i = 0; i < 2; ++i)
                for (int s : { 0, 2 })
                {
                    const SlopeFilterDesign& d = designs[i];
                    plain = c.chain[i].high
                                ? stepBiquadSection(d.highNumerators[s], d.highDenominators[s], plain, states[i][s / 2])
                                : stepBiquadSection(d.lowNumerators[s], d.lowDenominators[s], plain, states[i][s / 2]);
                }
            const CrossoverBands b = step(*x, in);
            const double v[4] = { b.low.left, b.mid.left, b.pres.left, b.high.left };
            // Only the second half-second counts, once both paths have settled.
            if (n > 24000)
            {
                agreement += v[c.band] * plain.left;
                energy += plain.left * plain.left;
            }
        }
        // agreement / energy is the band's projection onto the plain chain; after multiplying by
        // the expected sign it must exceed 0.5.
        EXPECT_GT(c.expectedSign * agreement / energy, 0.5) << c.frequency << " Hz";
    }
}

TEST(Crossover, DesignAfterConstructionEqualsDesignAfterAPrepare)
{
    auto fresh = std::make_unique<CrossoverFilter>();
    setupCrossover(*fresh);

    auto used = makeCrossover();
    for (long n = 0; n < 5000; ++n)
        step(*used, coretest::sine(700.0, n));
    // setupCrossover on a used filter must match a fresh one; the exact output match below also
    // requires the section states to restart.
    setupCrossover(*used);

    // One stored design per crossover frequency.
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(std::memcmp(&fresh->stages[s], &used->stages[s], sizeof(SlopeFilterDesign)), 0) << s;

    for (long n = 0; n < 2000; ++n)
    {
        const double in = coretest::sine(300.0, n);
        const CrossoverBands a = step(*fresh, in);
        const CrossoverBands b = step(*used, in);
        ASSERT_EQ(a.low.left, b.low.left);
        ASSERT_EQ(a.high.right, b.high.right);
    }
    // The default frequencies come out sorted as 120, 880 and 5500 Hz.
    EXPECT_EQ(fresh->sortedFrequencies[0], 120.0);
    EXPECT_EQ(fresh->sortedFrequencies[1], 880.0);
    EXPECT_EQ(fresh->sortedFrequencies[2], 5500.0);
    EXPECT_EQ(fresh->orders[1], 2.0);
}

TEST(Crossover, FirstStepFiltersWithTheRealDesign)
{
    // The very first output of the LOW band for an impulse is the product of the
    // 880 Hz and 120 Hz first-order low-pass numerators (and the all-pass at
    // 5500 Hz), not that of a placeholder section.
    auto c = makeCrossover();
    const CrossoverBands b = step(*c, 1.0);
    // b0 is the first-order low-pass numerator k/(1+k), and h0 is the high-pass numerator 1/(1+k).
    const auto b0 = [](double f) {
        const double k = std::tan(coretest::pi * f / 48000.0);
        return k / (1.0 + k);
    };
    const auto h0 = [](double f) { return 1.0 / (1.0 + std::tan(coretest::pi * f / 48000.0)); };
    // The first impulse sample of the 5500 Hz all-pass is low b0² plus polarity -1 times high b0².
    const double ap5500 = b0(5500.0) * b0(5500.0) - h0(5500.0) * h0(5500.0);
    // With a0 = 1, the first impulse output of a cascade is the product of the sections' b0
    // values.
    EXPECT_NEAR(b.low.left, b0(880.0) * b0(880.0) * ap5500 * b0(120.0) * b0(120.0), 1e-15);
}
} // namespace
