#include "engine/core/EnginePhases.h"


namespace tarsine
{

// Input stage, crossover and freeze gate: none of them hears what comes after it, so each
// runs over the whole block before the next.
void stepHeadPhase(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;
    stepInputStageBlock(s.inputStage, b.inputL, b.inputR, b.noise, b.smoothedLufsTarget, k.truePeakGain, k.detailAmount,
                        b.head, count);

    setFixedCrossoverTunables(s.crossover);
    StereoSample frames[EngineBlock::maxLength];
    for (int i = 0; i < count; ++i)
        frames[i] = b.head[i].frameOutput;
    stepCrossoverBlock(s.crossover, frames, b.bands, count);

    stepFreezeGateBlock(s.freezeGate, b.head, k.freezeThresholdGain, b.gate, count);
}

} // namespace tarsine
