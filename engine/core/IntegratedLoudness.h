#pragma once

#include "engine/core/LongWindowLevel.h"

#include <limits>

namespace tarsine
{

// Long window: 409,600 gated levels (8.53 s) read out every 102,400 steps. The gated
// level follows the momentary loudness, which changes once per 100 ms meter block
// (4800 steps); between two such changes the gate passes the held level at most once,
// so the level changes at most once in each block.
// The long-window counter runs from 0 to longWindowReadPeriod - 1.
constexpr int longWindowReadPeriod = 102400;
using CoreLongWindowLevel = LongWindowLevel<409600, 409649, longWindowReadPeriod, 4800>;

struct IntegratedLoudnessState
{
    double trackedLevel = 0.0;
    double targetChangeState = 0.0;
    double targetFollower = 0.0;
    double previousTargetFollower = 0.0;
    double rmsFollower = 0.0;
    double gateHold = 0.0;
    double gatedLevel = 0.0;
    CoreLongWindowLevel longWindow;

    // Run on across re-initialisation.
    double longWindowRms = 0.0;
    double startUpRampU1 = 0.0;

    // Exponential averager of longWindowRms squared.
    double averagerWeight = 0.0;
    double average = 0.0;
    double factorInUse = 0.0;
    double previousFactor = 0.0;
    bool averagerStarted = false;

    // The averager has reached a fixed point: with the mean square and the factor it last
    // took, a step gives back the same average and weight bit for bit, so it changes nothing
    // until one of them changes. averageRoot is then the square root of the average.
    bool averagerSettled = false;
    double averageRoot = 0.0;

    // Pure caches: the last momentary loudness turned into a gain, and the last
    // level turned into LUFS, with their results. NaN never matches.
    double lastMomentaryLufs = std::numeric_limits<double>::quiet_NaN();
    double lastMomentaryGain = 0.0;
    double lastConvertedLevel = -1.0;
    double lastIntegratedLufs = 0.0;

    bool firstStep = true;
};

void resetIntegratedLoudness(IntegratedLoudnessState& s);

// One step from the unrounded momentary loudness, which may change at most once in
// each aligned block of 4800 steps (as the loudness meter's does); returns the integrated
// loudness in LUFS, rounded to 0.1 and never below -80.
double stepIntegratedLoudness(IntegratedLoudnessState& s, double momentaryLufs, double smoothedLufsTarget,
                              int longWindowCounter);

// stepIntegratedLoudness over count consecutive steps, the first at longWindowCounter (which
// then runs on as the loudness phase advances it); returns the last step's result.
double stepIntegratedLoudnessBlock(IntegratedLoudnessState& s, const double* momentaryLufs,
                                   const double* smoothedLufsTarget, int longWindowCounter, int count);

} // namespace tarsine
