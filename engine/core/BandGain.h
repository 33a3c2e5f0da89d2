#pragma once

#include "engine/core/Bands.h"
#include "engine/core/FilterPrimitives.h"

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
