#pragma once

#include "engine/core/Bands.h"
#include "engine/core/FilterPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarsine
{

// Fixed coefficients (48 kHz).
namespace bandlevels
{
inline constexpr OnePole lowPass008Hz { 5.235960340606603e-06, 0.9999895280793187 };
inline constexpr OnePole lowPass02Hz { 1.308979804564937e-05, 0.9999738204039087 };
inline constexpr OnePole lowPass3Hz { 0.00019631099779788275, 0.9996073780044044 };
inline constexpr OnePole lowPass2Hz { 0.00013088256215979698, 0.9997382348756805 };

// 2nd-order Butterworth high-pass at 100 Hz, then a 10th-order Chebyshev
// high-pass (0.01 dB ripple, edge 50 Hz) whose gain follows the sections.
inline constexpr GainSection lowDetectorSections[6] = {
    { 0.9907866979404268, -2.0, 1.0, -1.981488509144573, 0.9816582826171341 },
    { 0.9996420136220541, -2.0, 1.0, -1.9992649313621205, 0.9993031231260958 },
    { 0.9987829661832573, -2.0, 1.0, -1.997543164592772, 0.9975887001402575 },
    { 0.9972550929617984, -2.0, 1.0, -1.9944771060449142, 0.9945432658022793 },
    { 0.9936824505908922, -2.0, 1.0, -1.9873044047876438, 0.9874253975759251 },
    { 0.9856460591204674, -2.0, 1.0, -1.9711680625919676, 0.971416173889902 },
};
inline constexpr double lowDetectorGain = 0.9988493699365051;
} // namespace bandlevels

// Shared quantities of the four band gain computers: drive and density
// factors, band peaks and slow levels, band activity and activity ratio, the
// tracking maximum and the 65 Hz switch.
struct BandLevelsState
{
    // Not touched by initialisation.
    StereoGainSectionState lowDetector[6];
    double startUpWeightLowPass[numBands] {};
    double bandLevelLowPass[numBands] {};
    double slowMaximumLowPass = 0.0;
    double activityLowPass = 0.0;
    double ratioLowPass = 0.0;

    // Reset by initialisation.
    double bandActivity = 0.0;
    double activityRatio = 0.0;
    double bandMaximum[2] {};
    KWeightingFilter switchKWeighting;
};

struct BandDrive
{
    double driveFactor;
    double densityFactor;
    double densityStep;
    double bandFactor[numBands];
    double peak[numBands];
    double weights[numBands];
    double bandBase[numBands] {}; // the band factors before the band limit ratio and drive
};

struct BandActivity
{
    double releaseBase;
    double trackingMax;
};

// What the 65 Hz switch needs besides the band maximum: the sawtooth and the
// density terms of its level scale, none of which depends on an earlier sample.
struct SawSwitchTiming
{
    double saw;
    double tn;
    double twTv;
};

void setupBandLevels(BandLevelsState& s);

// The terms of the drive that depend only on the start-up level and the controls (so a
// block whose start-up level does not change needs them once).
struct BandDriveTerms
{
    double driveFactor;
    double densityFactor;
    double densityStep;
    double bandBase[numBands];
};

BandDriveTerms bandDriveTerms(double startUpLevel, double driveGain, double densityAmount, double lowsGain,
                              double highsGain);

// Band peaks, drive and density factors and the start-up weights.
BandDrive stepBandPeaksAndDrive(BandLevelsState& s, const BandSignals& bands, double startUpLevel, double driveGain,
                                double densityAmount, double lowsGain, double highsGain,
                                const double (&bandLimitRatio)[numBands]);

// The parts of the above in the order it runs them. The peaks and drive depend
// only on the ungained bands and the controls, so a block can run them ahead of
// the band computers; only the band factors need the band limit ratios.
double stepLowDetectorPeak(BandLevelsState& s, const StereoSample& low);
BandDrive stepBandDrive(BandLevelsState& s, const BandSignals& bands, double lowPeak, double startUpLevel,
                        double driveGain, double densityAmount, double lowsGain, double highsGain);
void applyBandLimitRatio(BandDrive& drive, const double (&bandLimitRatio)[numBands]);
inline double bandFactorOf(double bandBase, double driveFactor, double bandLimitRatio)
{
    const double factor = (0.0625 * bandLimitRatio + bandBase) * driveFactor;
    return 0.0 < factor ? factor : 0.0; // std::max(0.0, factor)
}

// Band levels, activity, activity ratio and tracking maximum; needs the freeze
// gate's above-floor value of this step and the bands' drive-tracking states.
BandActivity stepBandActivity(BandLevelsState& s, const BandDrive& drive, double noiseDraw, double aboveFloor,
                              const double (&driveTracking)[numBands]);

// The parts of the above: the levels, activity and activity ratio (which depend
// only on the peaks, the draw and the gate) return the release base; the
// tracking maximum needs the bands' drive tracking and the new activity ratio.
double stepBandActivityLevels(BandLevelsState& s, const double (&peak)[numBands], double noiseDraw,
                              double aboveFloor);
double bandTrackingMax(const double (&weights)[numBands], const double (&driveTracking)[numBands],
                       double activityRatio);

SawSwitchTiming sawSwitchTiming(double densityFactor, std::uint32_t sampleCounter);

// The two parts of the above: the density terms (with the sawtooth left 0) and the
// sawtooth at a sample count.
SawSwitchTiming sawSwitchDensityTerms(double densityFactor);
double sawtoothAt(std::uint32_t sampleCounter);

// sawtoothAt for count samples from firstSample on, into saw: the same values bit for bit.
void sawtoothsFrom(std::uint32_t firstSample, int count, double* saw);
double stepSawSwitch(BandLevelsState& s, const SawSwitchTiming& timing);

// The two parts of its decision: the peak of its K-weighted band maximum, and its state from
// that peak.
inline double sawSwitchPeak(const StereoSample& weighted)
{
    return std::max(std::fabs(0.630957 * weighted.right), std::fabs(0.630957 * weighted.left));
}
inline double sawSwitchFromPeak(double peak, const SawSwitchTiming& t)
{
    const double level = clampCore(peak * 3.5 / t.twTv / t.tn, 0.0, 3.8);
    // The gap limited to [0.07, 0.10025] is above 0.1 exactly when the gap itself is: above
    // 0.10025 the limit is, from 0.07 to there the gap is unchanged, and at or below 0.07
    // (or not a number) the limit is 0.07.
    return t.saw - level > 0.1 ? 1.0 : 0.0;
}

// 65 Hz switch: 1 while the sawtooth is above the K-weighted band level.
double stepSawSwitch(BandLevelsState& s, double densityFactor, std::uint32_t sampleCounter);

// End of step: the largest gained band value per channel (LOW at half weight).
void updateBandMaximum(BandLevelsState& s, const BandSignals& gainedBands);

} // namespace tarsine
