#include "engine/core/EnginePhases.h"
#include "engine/core/ExactRounding.h"

#include <cmath>
#include <cstring>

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

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double roundToTenth(double lufs)
{
    return roundHalfAwayFromZero(10.0 * lufs) * 0.1;
}
} // namespace

// The output's loudness: the meter, the integrated loudness and the published values.
void stepLoudnessPhase(EngineState& s, int count)
{
    if (count <= 0)
        return;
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

    // The readings change once per meter block, so their rounding is mostly the one before.
    // The published values are stored once, as they stand at the end of the block.
    LoudnessReading rawBefore = readings[0];
    LoudnessReading rounded = { roundToTenth(rawBefore.momentary), roundToTenth(rawBefore.shortTerm) };
    double integrated = 0.0;
    bool popped = false;
    double momentary = 0.0;
    double shortTerm = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const LoudnessReading& reading = readings[i];
        if (! sameBits(reading.momentary, rawBefore.momentary))
            rounded.momentary = roundToTenth(reading.momentary);
        if (! sameBits(reading.shortTerm, rawBefore.shortTerm))
            rounded.shortTerm = roundToTenth(reading.shortTerm);
        rawBefore = reading;
        pushFifo(s.momentaryFifo, rounded.momentary);
        pushFifo(s.shortTermFifo, rounded.shortTerm);

        integrated = stepIntegratedLoudness(s.integrated, reading.momentary, b.smoothedLufsTarget[i],
                                            s.longWindowCounter);

        if (s.stepParity == 0)
        {
            momentary = popFifo(s.momentaryFifo);
            popFifo(s.momentaryFifo);
            shortTerm = popFifo(s.shortTermFifo);
            popFifo(s.shortTermFifo);
            popped = true;
        }

        s.stepParity = 1 - s.stepParity;
        s.frameCounter = (s.frameCounter + 1) & 1023;
        s.longWindowCounter = s.longWindowCounter + 1 == 102400 ? 0 : s.longWindowCounter + 1;
    }
    s.integratedLoudness.store(integrated, std::memory_order_relaxed);
    if (popped)
    {
        s.momentaryLoudness.store(momentary, std::memory_order_relaxed);
        s.shortTermLoudness.store(shortTerm, std::memory_order_relaxed);
    }
}

} // namespace tarsine
