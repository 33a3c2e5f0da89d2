#include "engine/core/BandLevels.h"

#include "engine/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
using namespace bandlevels;

double max4(double a, double b, double c, double d)
{
    return std::max(std::max(a, b), std::max(c, d));
}
} // namespace

void setupBandLevels(BandLevelsState& s)
{
    s.bandActivity = 0.0;
    s.activityRatio = 0.0;
    s.bandMaximum[0] = 0.0;
    s.bandMaximum[1] = 0.0;
    setupKWeightingFilter(s.switchKWeighting, 48000.0);
}

double stepLowDetectorPeak(BandLevelsState& s, const StereoSample& low)
{
    double y[2] = { low.left, low.right };
    for (int i = 0; i < 6; ++i)
        stepStereoGainSection(s.lowDetector[i], y, lowDetectorSections[i]);
    double lowPeak = 0.0;
    for (int c = 0; c < 2; ++c)
        lowPeak = std::max(lowPeak, std::fabs(lowDetectorGain * y[c]));
    return lowPeak;
}

BandDriveTerms bandDriveTerms(double startUpLevel, double driveGain, double densityAmount, double lowsGain,
                              double highsGain)
{
    BandDriveTerms out {};
    out.driveFactor = 10.0 * driveGain * startUpLevel;
    out.densityFactor = startUpLevel * clampCore(densityAmount, 0.1, 2.0);
    out.densityStep = 1.0;
    if (out.densityFactor > 0.4)
        out.densityStep *= 1.0592;
    if (out.densityFactor > 0.6)
        out.densityStep *= 1.0592;
    if (out.densityFactor > 0.85)
        out.densityStep *= 1.1885;

    // The Lows and Highs factors are limited to exactly 1 (clampCore(x, 1, 1) is 1 for
    // every x, one that is not a number included), so those two controls never reach the
    // audio, and the band bases they scale are their own values: x * 1 is x.
    (void) lowsGain;
    (void) highsGain;
    out.bandBase[bandLow] = std::max(1.0, out.densityStep);
    out.bandBase[bandMid] = std::max(1.0, 0.84 * out.densityStep);
    out.bandBase[bandPres] = 1.0;
    out.bandBase[bandHigh] = 1.0;
    return out;
}

BandDrive stepBandDrive(BandLevelsState& s, const BandSignals& bands, double lowPeak, double startUpLevel,
                        double driveGain, double densityAmount, double lowsGain, double highsGain)
{
    BandDrive out {};

    out.peak[bandLow] = lowPeak;
    for (int b = bandMid; b < numBands; ++b)
        out.peak[b] = std::max(std::fabs(bands[b].left), std::fabs(bands[b].right));

    const BandDriveTerms terms = bandDriveTerms(startUpLevel, driveGain, densityAmount, lowsGain, highsGain);
    out.driveFactor = terms.driveFactor;
    out.densityFactor = terms.densityFactor;
    out.densityStep = terms.densityStep;
    for (int b = 0; b < numBands; ++b)
        out.bandBase[b] = terms.bandBase[b];

    for (int b = 0; b < numBands; ++b)
        out.weights[b] = clampCore(stepOnePoleLowPass(s.startUpWeightLowPass[b], 1.0, lowPass008Hz) - 0.05, 0.0001, 1.0);

    return out;
}

void applyBandLimitRatio(BandDrive& drive, const double (&bandLimitRatio)[numBands])
{
    for (int b = 0; b < numBands; ++b)
        drive.bandFactor[b] = bandFactorOf(drive.bandBase[b], drive.driveFactor, bandLimitRatio[b]);
}

BandDrive stepBandPeaksAndDrive(BandLevelsState& s, const BandSignals& bands, double startUpLevel, double driveGain,
                                double densityAmount, double lowsGain, double highsGain,
                                const double (&bandLimitRatio)[numBands])
{
    const double lowPeak = stepLowDetectorPeak(s, bands[bandLow]);
    BandDrive out = stepBandDrive(s, bands, lowPeak, startUpLevel, driveGain, densityAmount, lowsGain, highsGain);
    applyBandLimitRatio(out, bandLimitRatio);
    return out;
}

double stepBandActivityLevels(BandLevelsState& s, const double (&peak)[numBands], double noiseDraw, double aboveFloor)
{
    const double r = 0.000316228 * noiseDraw;
    double level[numBands];
    for (int b = 0; b < numBands; ++b)
        level[b] = stepOnePoleLowPass(s.bandLevelLowPass[b], std::max(std::fabs(peak[b] + r), 0.0001), lowPass02Hz);

    const double top = max4(level[bandLow], level[bandMid], level[bandPres], level[bandHigh]);
    const double slow = stepOnePoleLowPass(s.slowMaximumLowPass, 0.4 * top, lowPass3Hz);

    double count = 0.0;
    if (level[bandMid] > slow)
        count += 0.25;
    if (level[bandLow] > slow)
        count += 0.25;
    if (level[bandPres] > slow)
        count += 0.25;
    if (2.0 * level[bandHigh] > slow)
        count += 0.25;
    count = clampCore(count, 0.25, 1.0);

    const double releaseBase = 0.0008333 * s.bandActivity;
    s.bandActivity = stepOnePoleLowPass(s.activityLowPass, count, lowPass2Hz);

    // While the programme is below the gate floor the ratio holds its value.
    double a = s.activityRatio;
    if (aboveFloor > 0.5)
        a = clampCore(0.1 * top / level[bandMid] + 0.1 * top / level[bandLow] + 0.1 * top / level[bandPres]
                          + 0.1 * top / level[bandHigh],
                      0.4, 1.0);
    s.activityRatio = stepOnePoleLowPass(s.ratioLowPass, a, lowPass02Hz);
    return releaseBase;
}

double bandTrackingMax(const double (&weights)[numBands], const double (&driveTracking)[numBands], double activityRatio)
{
    return max4(weights[bandLow] * driveTracking[bandLow] * 0.562341, weights[bandMid] * driveTracking[bandMid],
                weights[bandPres] * driveTracking[bandPres], weights[bandHigh] * driveTracking[bandHigh])
           * activityRatio;
}

BandActivity stepBandActivity(BandLevelsState& s, const BandDrive& drive, double noiseDraw, double aboveFloor,
                              const double (&driveTracking)[numBands])
{
    BandActivity out {};
    out.releaseBase = stepBandActivityLevels(s, drive.peak, noiseDraw, aboveFloor);
    out.trackingMax = bandTrackingMax(drive.weights, driveTracking, s.activityRatio);
    return out;
}

SawSwitchTiming sawSwitchDensityTerms(double densityFactor)
{
    SawSwitchTiming t {};
    t.tn = clampCore(densityFactor, 0.15, 1.0);
    const double tv = clampCore(t.tn, 0.4216, 1.0);
    const double tw = clampCore(std::sqrt(5.89 * t.tn), 1.0, 2.8);
    t.twTv = tw * tv;
    return t;
}

double sawtoothAt(std::uint32_t sampleCounter)
{
    const double phase = remainderSnfOfPositive(static_cast<double>(sampleCounter) / 48000.0, 0.015384615384615385);
    return std::max(260.0 * phase, 0.0);
}

#if defined(__SSE2__)
namespace
{
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairMask __attribute__((vector_size(16)));

// Veltkamp's split per lane, as the remainder's own.
inline void splitPair(Pair a, Pair& hi, Pair& lo)
{
    const Pair c = 134217729.0 * a;
    hi = c - (c - a);
    lo = a - hi;
}
// The sawtooth of samples n0 and n0 + 1 from their remainders r: std::max(260 r, 0) as
// maxpd(0, 260 r) where both lanes took the usual way, else the scalar function for both.
inline void storeSawtoothPair(double* saw, std::uint32_t n0, Pair r, PairMask usual)
{
    if (__builtin_ia32_movmskpd(reinterpret_cast<Pair>(usual)) == 3)
    {
        const Pair s = __builtin_ia32_maxpd(Pair { 0.0, 0.0 }, 260.0 * r);
        saw[0] = s[0];
        saw[1] = s[1];
    }
    else
    {
        saw[0] = sawtoothAt(n0);
        saw[1] = sawtoothAt(n0 + 1u);
    }
}
} // namespace

void sawtoothsFrom(std::uint32_t firstSample, int count, double* saw)
{
    // remainderSnfOfPositive two samples at a time along its usual way: the quotient not
    // near a whole number and x - k y in [0, y) at once (a whole part of zero needs no
    // way of its own: x - 0 y is x exactly). A pair with a lane off that way takes the
    // scalar function.
    const double y = 0.015384615384615385;
    const Pair yPair = { y, y };
    const double c = 134217729.0 * y;
    const double yh = c - (c - y);
    const double yl = y - yh;
    int i = 0;

    // A run inside one period, away from its ends, shares one whole part k: the quotients
    // of the run's samples grow with the sample count, so when the first and the last have
    // the whole part k and lie further from k and from k + 1 than the near-whole margin of
    // the last (the largest), so do all between them. Then only x - k y depends on the
    // sample, and the quotient is needed at the run's ends alone. The counter must not
    // wrap within the run, or the quotients would not grow.
    const std::uint32_t lastSample = firstSample + static_cast<std::uint32_t>(count - 1);
    if (count > 1 && lastSample > firstSample)
    {
        const double qFirst = (static_cast<double>(firstSample) / 48000.0) / y;
        const double qLast = (static_cast<double>(lastSample) / 48000.0) / y;
        const double k = static_cast<double>(static_cast<std::int64_t>(qFirst));
        const double margin = 2.220446049250313e-16 * qLast;
        if (static_cast<double>(static_cast<std::int64_t>(qLast)) == k && qFirst - k > margin
            && (k + 1.0) - qLast > margin)
        {
            // exactDifference's terms for this k (all zero for k = 0, where x - 0 - 0 is x).
            const double p = k * y;
            const double ck = 134217729.0 * k;
            const double kh = ck - (ck - k);
            const double kl = k - kh;
            const double e = ((kh * yh - p) + kh * yl + kl * yh) + kl * yl;
            const Pair pPair = { p, p };
            const Pair ePair = { e, e };
            for (; i + 1 < count; i += 2)
            {
                const std::uint32_t n0 = firstSample + static_cast<std::uint32_t>(i);
                const Pair x = Pair { static_cast<double>(n0), static_cast<double>(n0 + 1u) } / 48000.0;
                const Pair r = (x - pPair) - ePair;
                storeSawtoothPair(saw + i, n0, r, (r >= 0.0) & (r < yPair));
            }
        }
    }

    for (; i + 1 < count; i += 2)
    {
        const std::uint32_t n0 = firstSample + static_cast<std::uint32_t>(i);
        const std::uint32_t n1 = n0 + 1u;
        const Pair x = Pair { static_cast<double>(n0), static_cast<double>(n1) } / 48000.0;
        const Pair q = x / yPair;
        const Pair k = __builtin_ia32_cvtdq2pd(__builtin_ia32_cvttpd2dq(q));
        const Pair nearest = q - k >= 0.5 ? k + 1.0 : k;
        const PairMask nearWhole = __builtin_ia32_andnpd(Pair { -0.0, -0.0 }, q - nearest)
                                   <= 2.220446049250313e-16 * __builtin_ia32_andnpd(Pair { -0.0, -0.0 }, q);

        const Pair p = k * yPair;
        Pair kh;
        Pair kl;
        splitPair(k, kh, kl);
        const Pair e = ((kh * yh - p) + kh * yl + kl * yh) + kl * yl;
        const Pair r = (x - p) - e;
        storeSawtoothPair(saw + i, n0, r, ~nearWhole & (r >= 0.0) & (r < yPair));
    }
    for (; i < count; ++i)
        saw[i] = sawtoothAt(firstSample + static_cast<std::uint32_t>(i));
}
#else
void sawtoothsFrom(std::uint32_t firstSample, int count, double* saw)
{
    for (int i = 0; i < count; ++i)
        saw[i] = sawtoothAt(firstSample + static_cast<std::uint32_t>(i));
}
#endif

SawSwitchTiming sawSwitchTiming(double densityFactor, std::uint32_t sampleCounter)
{
    SawSwitchTiming t = sawSwitchDensityTerms(densityFactor);
    t.saw = sawtoothAt(sampleCounter);
    return t;
}

double stepSawSwitch(BandLevelsState& s, const SawSwitchTiming& t)
{
    const StereoSample k = stepKWeightingFilter(s.switchKWeighting, s.bandMaximum[0] / 0.446684,
                                                s.bandMaximum[1] / 0.446684, 48000.0);
    return sawSwitchFromPeak(sawSwitchPeak(k), t);
}

double stepSawSwitch(BandLevelsState& s, double densityFactor, std::uint32_t sampleCounter)
{
    return stepSawSwitch(s, sawSwitchTiming(densityFactor, sampleCounter));
}

void updateBandMaximum(BandLevelsState& s, const BandSignals& gainedBands)
{
    s.bandMaximum[0] = max4(0.5 * gainedBands[bandLow].left, gainedBands[bandMid].left, gainedBands[bandPres].left,
                            gainedBands[bandHigh].left);
    s.bandMaximum[1] = max4(0.5 * gainedBands[bandLow].right, gainedBands[bandMid].right,
                            gainedBands[bandPres].right, gainedBands[bandHigh].right);
}

} // namespace tarsine
