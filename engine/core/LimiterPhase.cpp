#include "engine/core/EnginePhases.h"

#include <algorithm>

namespace tarsine
{

// The limiter's side chain and the leveler. The leveler reads only the side chain's staged
// pair, which does not depend on its divisor, and its divisor reaches the gain staging of
// the next sample; so the staging runs over the whole block, then the leveler, then the rest
// of the side chain with each sample's divisor.
void stepLimiterPhase(EngineState& s, int count)
{
    if (count <= 0)
        return;
    constexpr int n = EngineBlock::maxLength;
    EngineBlock& b = s.block;
    double startUpLevel[n];
    double targetToCeiling[n];
    for (int i = 0; i < count; ++i)
    {
        startUpLevel[i] = b.head[i].startUpLevel;
        targetToCeiling[i] = b.head[i].targetToCeiling;
    }
    double staged[n][2];
    double stagedWithStartUp[n][2];
    stageLimiterInput(s.limiterSideChain, b.conditioned, startUpLevel, count, staged, stagedWithStartUp);

    LevellerOutput leveller[n];
    stepLevelerBlock(s.leveller, staged, stagedWithStartUp, count, leveller);

    // Each sample's gain staging divides by the previous sample's divisor, never below 0.
    double divisor[n];
    divisor[0] = s.limiterSideChain.levelerDivisor;
    for (int i = 1; i < count; ++i)
        divisor[i] = std::max(leveller[i - 1].divisor, 0.0);
    finishLimiterSideChain(s.limiterSideChain, stagedWithStartUp, divisor, targetToCeiling, b.noise, count,
                           b.limiterInput, b.runningMaximum);
    s.limiterSideChain.levelerDivisor = std::max(leveller[count - 1].divisor, 0.0);

    levelerMeterGains(leveller, count, b.meterGain[EngineBlock::levelerMeter]);
}

} // namespace tarsine
