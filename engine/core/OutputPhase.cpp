#include "engine/core/EnginePhases.h"

#include "engine/core/MeterValues.h"

namespace tarsine
{

// The limiter's gain smoothing and the delayed, divided output.
void stepOutputPhase(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;
    for (int i = 0; i < count; ++i)
    {
        double divisor[2];
        stepGainSmoothing(s.outputStage, b.runningMaximum[i], divisor);
        stepOutputStage(s.outputStage, b.limiterInput[i], divisor, k.truePeakGain, k.masterOutGain, b.outputL[i],
                        b.outputR[i]);
        b.meterGain[EngineBlock::limiterMeter][i] = limiterMeterGain(divisor);
    }
}

} // namespace tarsine
