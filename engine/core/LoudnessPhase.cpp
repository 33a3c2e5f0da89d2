#include "engine/core/EnginePhases.h"
#include "engine/core/ExactRounding.h"

#include <cmath>

namespace tarsine
{

namespace
{
void pushFifo(EngineState::LoudnessFifo& fifo, double value)
{
    fifo.slots[fifo.writePos] = value;
    fifo.writePos = (fifo.writePos + 1) & 3;
    ++fifo.count;
}

double popFifo(EngineState::LoudnessFifo& fifo)
{
    const double value = fifo.slots[fifo.readPos];
    fifo.readPos = (fifo.readPos + 1) & 3;
    --fifo.count;
    return value;
}

double roundToTenth(double lufs)
{
    return roundHalfAwayFromZero(10.0 * lufs) * 0.1;
}
} // namespace

// The output's loudness: the meter, the integrated loudness and the published values.
void stepLoudnessPhase(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    double left[EngineBlock::maxLength];
    double right[EngineBlock::maxLength];
    for (int i = 0; i < count; ++i)
    {
        s.meterFeedRamp += 0.01 * (1.0 - s.meterFeedRamp);
        left[i] = b.outputL[i] * s.meterFeedRamp;
        right[i] = b.outputR[i] * s.meterFeedRamp;
    }
    // The meter hears nothing from the steps below, so it runs over the whole block first.
    LoudnessReading readings[EngineBlock::maxLength];
    stepLoudnessMeterBlock(s.loudnessMeter, left, right, readings, count);

    for (int i = 0; i < count; ++i)
    {
        const LoudnessReading& reading = readings[i];
        pushFifo(s.momentaryFifo, roundToTenth(reading.momentary));
        pushFifo(s.shortTermFifo, roundToTenth(reading.shortTerm));

        s.integratedLoudness.store(stepIntegratedLoudness(s.integrated, reading.momentary, b.smoothedLufsTarget[i],
                                                          s.longWindowCounter),
                                   std::memory_order_relaxed);

        if (s.stepParity == 0)
        {
            const double momentary = popFifo(s.momentaryFifo);
            popFifo(s.momentaryFifo);
            const double shortTerm = popFifo(s.shortTermFifo);
            popFifo(s.shortTermFifo);
            s.momentaryLoudness.store(momentary, std::memory_order_relaxed);
            s.shortTermLoudness.store(shortTerm, std::memory_order_relaxed);
        }

        s.stepParity = 1 - s.stepParity;
        s.frameCounter = (s.frameCounter + 1) & 1023;
        s.longWindowCounter = s.longWindowCounter + 1 == 102400 ? 0 : s.longWindowCounter + 1;
    }
}

} // namespace tarsine
