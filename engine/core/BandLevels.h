#pragma once

#include "engine/core/Bands.h"
#include "engine/core/FilterPrimitives.h"

#include <cstdint>

// Shared quantities of the four band gain computers: drive and density
// factors, band peaks and slow levels, band activity and activity ratio, the
// tracking maximum and the 65 Hz switch.
struct BandLevelsState
{
    // Not touched by initialisation.
    SectionState lowDetector[2][6];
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
};

struct BandActivity
{
    double releaseBase;
    double trackingMax;
};

void setupBandLevels(BandLevelsState& s);

// Band peaks, drive and density factors and the start-up weights.
BandDrive stepBandPeaksAndDrive(BandLevelsState& s, const BandSignals& bands, double startUpLevel, double driveGain,
                                double densityAmount, double lowsGain, double highsGain,
                                const double (&bandLimitRatio)[numBands]);

// Band levels, activity, activity ratio and tracking maximum; needs the freeze
// gate's above-floor value of this step and the bands' drive-tracking states.
BandActivity stepBandActivity(BandLevelsState& s, const BandDrive& drive, double noiseDraw, double aboveFloor,
                              const double (&driveTracking)[numBands]);

// 65 Hz switch: 1 while the sawtooth is above the K-weighted band level.
double stepSawSwitch(BandLevelsState& s, double densityFactor, std::uint32_t sampleCounter);

// End of step: the largest gained band value per channel (LOW at half weight).
void updateBandMaximum(BandLevelsState& s, const BandSignals& gainedBands);
