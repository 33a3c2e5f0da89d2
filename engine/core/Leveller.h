#pragma once

#include "engine/core/FilterPrimitives.h"
#include "engine/core/KWeighting.h"
#include "engine/core/ParametricEq.h"

namespace tarsine
{

// Sets the divisor of the limiter's gain staging for the next sample: a stereo
// weight (near-mono programme is lowered by up to 2 dB) plus a slow reduction
// that grows while a weighted copy of the limiter input stays loud.
struct LevellerState
{
    StereoGainSectionState highPass350;
    double normFollower = 0.0;
    SectionState lowPass8;
    SectionState lowPass4;
    SectionState lowPass1;
    SectionState lowPass4Second;
    double widthFollower = 0.0;
    StereoGainSectionState highPass5;
    KWeightingFilter kWeighting;
    double lowPass60[2] {};
    double previousKWeighted[2] {};
    ParametricEq peakingFilter;
    double positiveFollower[2] {};
    double negativeFollower[2] {};
    double asymmetryLowPass[2] {};
    double loudFollower = 0.0;
    double loudSlowFollower = 0.0;
    double excessFollower = 0.0;
    double reductionTracker = 0.0;
    double reductionSlow = 0.0;
    double meterLowPass = 0.0;
};

struct LevellerOutput
{
    double divisor;     // 1/stereoWeight + levelerReduction, for the next sample's gain staging
    double meterValue;  // 0.33 Hz low-passed levelerReduction + 1
    double stereoWeight;
    double levelerReduction;
};

// Resets the followers and the K-weighting states and sets up the peaking filter.
void initialiseLeveller(LevellerState& state);

// staged: the pair P of the limiter's gain staging; stagedWithStartUp: P x Mp.
LevellerOutput stepLeveler(LevellerState& state, const double (&staged)[2], const double (&stagedWithStartUp)[2]);

// stepLeveler over a run of samples: the stereo weight, the weighting of the reduction's
// input and its followers each run over the whole run in turn.
void stepLevelerBlock(LevellerState& state, const double (*staged)[2], const double (*stagedWithStartUp)[2], int count,
                      LevellerOutput* out);

// levelerMeterGain of each output's meter value over a run.
void levelerMeterGains(const LevellerOutput* out, int count, double* gains);

} // namespace tarsine
