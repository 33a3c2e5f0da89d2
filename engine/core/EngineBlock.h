#pragma once

#include "engine/core/Crossover.h"
#include "engine/core/FreezeGate.h"
#include "engine/core/InputStage.h"

namespace tarsine
{

// One block of samples on its way through the core. Each stage runs over the whole block
// before the next one starts, so the values one stage hands to the next wait here. The
// processor fills the inputs and reads the outputs and meter gains.
struct EngineBlock
{
    static constexpr int maxLength = 64;
    // The meter gains by index: the four bands (by their Band number), the limiter, the leveler.
    static constexpr int limiterMeter = 4;
    static constexpr int levelerMeter = 5;
    static constexpr int numMeterGains = 6;

    // ---- the caller's side --------------------------------------------------
    double inputL[maxLength] {};
    double inputR[maxLength] {};
    double outputL[maxLength] {};
    double outputR[maxLength] {};
    // Each sample's meter gains, limited to [-0.0001, 1] (see EngineState::bandMeterGain).
    double meterGain[numMeterGains][maxLength] {};

    // ---- handed from stage to stage -------------------------------------------
    double smoothedLufsTarget[maxLength] {};
    double noise[maxLength] {}; // the sample's draw of the (shared) random generators
    InputStageOutput head[maxLength] {};
    CrossoverBands bands[maxLength] {};
    FreezeGateOutput gate[maxLength] {};
    double softClipOutput[maxLength][2] {};
    double conditioned[maxLength][2] {};
    double limiterInput[maxLength][2] {};
    double runningMaximum[maxLength][2] {};
};

} // namespace tarsine
