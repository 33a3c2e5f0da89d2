#pragma once

#include "engine/core/FilterPrimitives.h"
#include "engine/core/KWeighting.h"

// Head of the main chain: slow start-up factors, input noise, 25 Hz high-pass,
// 18.5 kHz elliptic low-pass and the frame stage (a delay of exactly 1024
// samples followed by a 20 kHz elliptic low-pass).
struct InputStageState
{
    static constexpr int frameLength = 1024;

    // Not touched by initialisation.
    double startUpLowPass = 0.0;
    double ratioLowPass = 0.0;
    SectionState highPass[2][2];
    SectionState lowPassA[2][5];
    SectionState lowPassB[2][5];

    // Frame stage: the low-passed input of the last 1024 steps, oldest at the
    // write position.
    double frameDelay[2][frameLength] {};
    int frameDelayPos = 0;
};

struct InputStageOutput
{
    StereoSample frameOutput;
    double startUpLevel;
    double targetToCeiling;
    double detailSwitch;
};

void resetInputStage(InputStageState& s);

InputStageOutput stepInputStage(InputStageState& s, double inputL, double inputR, double noiseDraw,
                                double smoothedLufsTarget, double truePeakGain, double detailAmount);
