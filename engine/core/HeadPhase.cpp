#include "engine/core/EnginePhases.h"


namespace tarsine
{

// Input stage, crossover and freeze gate: none of them hears what comes after it.
void stepHeadPhase(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;
    for (int i = 0; i < count; ++i)
        b.head[i] = stepInputStage(s.inputStage, b.inputL[i], b.inputR[i], b.noise[i], b.smoothedLufsTarget[i],
                                   k.truePeakGain, k.detailAmount);

    setFixedCrossoverTunables(s.crossover);
    for (int i = 0; i < count; ++i)
        b.bands[i] = stepCrossover(s.crossover, b.head[i].frameOutput);

    for (int i = 0; i < count; ++i)
        b.gate[i] = stepFreezeGate(s.freezeGate, b.head[i].frameOutput, k.freezeThresholdGain);
}

} // namespace tarsine
