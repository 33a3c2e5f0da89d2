#include "engine/core/EnginePhases.h"

#include "engine/core/MeterValues.h"

#include <algorithm>

namespace tarsine
{

// The limiter's side chain and the leveler; the leveler's divisor reaches the limiter's
// gain staging at the next sample.
void stepLimiterPhase(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    for (int i = 0; i < count; ++i)
    {
        const InputStageOutput& head = b.head[i];
        const LimiterSideChainOutput limiter =
            stepLimiterSideChain(s.limiterSideChain, b.conditioned[i][0], b.conditioned[i][1], head.startUpLevel,
                                 head.targetToCeiling, b.noise[i]);
        for (int c = 0; c < 2; ++c)
        {
            b.limiterInput[i][c] = limiter.limiterInput[c];
            b.runningMaximum[i][c] = limiter.runningMaximum[c];
        }

        const LevellerOutput leveller = stepLeveler(s.leveller, limiter.staged, limiter.stagedWithStartUp);
        // The gain staging of the next sample divides by this; never below 0.
        s.limiterSideChain.levelerDivisor = std::max(leveller.divisor, 0.0);
        b.meterGain[EngineBlock::levelerMeter][i] = levelerMeterGain(leveller.meterValue);
    }
}

} // namespace tarsine
