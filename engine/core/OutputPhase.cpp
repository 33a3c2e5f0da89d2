/*
 * Turns the block's running maxima into per-sample divisors, divides the delayed limiter input by
 * them for the output, and records the limiter meter's gains from the same divisors.
 */
#include "engine/core/EnginePhases.h"

#include "engine/core/MeterValues.h"

namespace tarsine
{

// The limiter's gain smoothing and the delayed, divided output.
void stepOutputPhase(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;
    double divisor[EngineBlock::maxLength][2];
    stepGainSmoothingBlock(s.outputStage, b.runningMaximum, count, divisor);
    stepOutputStageBlock(s.outputStage, b.limiterInput, divisor, count, k.truePeakGain, k.masterOutGain, b.outputL,
                         b.outputR);
    limiterMeterGains(divisor, count, b.meterGain[EngineBlock::limiterMeter]);
}

} // namespace tarsine
