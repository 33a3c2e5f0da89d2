#include "engine/core/EnginePhases.h"


namespace tarsine
{

// Mono bass, codec low-pass, high-frequency side chain, bass divider and AAC equaliser:
// the signal as the limiter receives it. No stage hears a later one, so each runs over the
// whole block before the next.
void stepConditioningPhase(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const double codec = s.controls.codecChoice;
    for (int i = 0; i < count; ++i)
    {
        b.conditioned[i][0] = b.softClipOutput[i][0];
        b.conditioned[i][1] = b.softClipOutput[i][1];
    }
    stepMonoBassCodecBlock(s.monoBassCodec, codec, b.conditioned, count);
    stepHfSideChainBlock(s.hfSideChain, codec, b.conditioned, b.noise, count);
    stepBassDividerAacBlock(s.bassDivider, s.aacEqualiser, codec, b.conditioned, count);
}

} // namespace tarsine
