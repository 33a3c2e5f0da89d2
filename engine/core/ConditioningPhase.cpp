#include "engine/core/EnginePhases.h"


namespace tarsine
{

// Mono bass, codec low-pass, high-frequency side chain, bass divider and AAC equaliser:
// the signal as the limiter receives it.
void stepConditioningPhase(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const double codec = s.controls.codecChoice;
    for (int i = 0; i < count; ++i)
    {
        double left = b.softClipOutput[i][0];
        double right = b.softClipOutput[i][1];
        stepMonoBass(s.monoBassCodec, codec, left, right);
        stepCodecLowpass(s.monoBassCodec, codec, left, right);
        stepHfPeakSideChain(s.hfSideChain, left, right, b.noise[i]);
        stepAdaptiveSmoothing(s.hfSideChain, codec, left, right);
        stepBassDivider(s.bassDivider, left, right);
        stepAacEqualiser(s.aacEqualiser, codec, left, right);
        b.conditioned[i][0] = left;
        b.conditioned[i][1] = right;
    }
}

} // namespace tarsine
