#pragma once

#include "engine/core/KWeighting.h"

// Decides on every sample whether the programme is loud enough for the band
// dynamics to keep adapting, and drives the FREEZE and PAUSE lamps.
struct FreezeGateState
{
    // Not touched by initialisation.
    double detectionEnable = 0.0;
    double highPass50[2] {};
    double lowPass5k[2] {};
    double slowLowPass = 0.0;
    double fastLowPass = 0.0;
    double indicatorLowPass = 0.0;

    KWeightingFilter kWeighting;
};

struct FreezeGateOutput
{
    double gateOpen;
    double aboveFloor;
    double openIndicator;
    bool freezeFlag;
    bool pauseFlag;
};

void setupFreezeGate(FreezeGateState& s);

FreezeGateOutput stepFreezeGate(FreezeGateState& s, StereoSample frameOutput, double freezeThresholdGain);
