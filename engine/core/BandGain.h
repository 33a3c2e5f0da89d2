#pragma once

#include "engine/core/Bands.h"
#include "engine/core/FilterPrimitives.h"

#include <cmath>

namespace tarsine
{

// Fixed coefficients (48 kHz).
namespace bandgain
{
// First-order high-pass at the given frequency, bilinear at 48 kHz.
inline OnePole highPassAt(double frequency)
{
    const double k = std::tan(3.141592653589793 * frequency / 48000.0);
    return { 1.0 / (1.0 + k), (1.0 - k) / (1.0 + k) };
}

struct BandConstants
{
    OnePole detectorHighPass;
    double divisor;
    double attack;
    double trackingWeight;
};

inline const BandConstants bandConstants[numBands] = {
    { highPassAt(50.0), 0.89, 0.0005, 0.75 },
    { highPassAt(220.0), 0.7, 0.0015, 0.15 },
    { highPassAt(750.0), 0.72, 0.00175, 0.26 },
    { highPassAt(6500.0), 0.65, 0.003, 0.28 },
};
inline const OnePole lowCheckHighPass40Hz = highPassAt(40.0);

inline constexpr OnePole highPass5Hz { 0.9996728578106041, 0.9993457156212082 };
inline constexpr OnePole lowPass250Hz { 0.016100455534600336, 0.9677990889307994 };
inline constexpr OnePole lowPass2Hz { 0.00013088256215979698, 0.9997382348756805 };
inline constexpr OnePole lowPass500Hz { 0.031698896003969315, 0.9366022079920615 };
inline constexpr OnePole lowPass07Hz { 4.5812793988656474e-05, 0.9999083744120226 };
inline constexpr OnePole lowPass1Hz { 6.544556364111284e-05, 0.9998691088727178 };
} // namespace bandgain

// Feedback compressor of one band: its gain for this sample follows from the
// detector levels measured on the gained band at earlier samples.
struct BandGainState
{
    // Reset by initialisation.
    double levelFollower[2] {};      // E
    double commonLevel = 0.0;        // C
    double gatedFollower[2] {};      // F
    double slowFollower[2] {};       // G
    double secondaryFollower[2] {};  // S
    double overload[2] {};
    double driveTracking = 0.0;      // s
    double driveComplement = 0.0;    // p
    double releaseFloor = 0.0;
    double allpass[2][3] {};

    // Not touched by initialisation.
    double gainLowPass[2] {};
    double commonLowPass = 0.0;
    double overloadLowPass = 0.0;
    double sawLowPass = 0.0;
    double bandHighPass[2] {};
    double lowCheckHighPass[2] {};   // LOW only: 40 Hz high-pass of the comparison
    double highPass5Hz[2] {};
    double detectorLowPass[2] {};

    // Values of this step that the end-of-step update reads.
    double gain[2] {};
    double detectorDb[2] {};
    double overloadLevel = 0.0;
    double sawLevel = 0.0;
};

// Values shared by the four computers in one step.
struct BandGainShared
{
    double densityFactor;
    double densityStep;
    double releaseBase;
    double rho;
    double delta;
};

void resetBandGain(BandGainState& s);

BandGainShared makeBandGainShared(double densityFactor, double densityStep, double releaseBase);

// Part A: applies the gain (with the band factor) to the band pair in place.
void stepBandGainApply(BandGainState& s, const BandGainShared& shared, double bandFactor, StereoSample& band);

// Part B: the detector on the gained band.
void stepBandGainDetect(BandGainState& s, Band band, const BandGainShared& shared, double sawState,
                        StereoSample gainedBand);

// Part C, at the end of the step: drive tracking and the new release floor.
void updateBandTracking(BandGainState& s, Band band, const BandGainShared& shared, double gateOpen,
                        double trackingMax);

// Peak estimate of a chain of three first-order all-passes (catches peaks
// between samples).
double stepAllpassPeakDetector(double (&z)[3], double x);

} // namespace tarsine
