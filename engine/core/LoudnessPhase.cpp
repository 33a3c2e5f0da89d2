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
    {
        // The feed ramp settles on a value that its step gives back bit for bit; from then on
        // every sample is scaled by that value.
        double ramp = s.meterFeedRamp;
        int i = 0;
        for (; i < count; ++i)
        {
            const double next = ramp + 0.01 * (1.0 - ramp);
            if (sameBits(next, ramp))
                break;
            ramp = next;
            left[i] = b.outputL[i] * ramp;
            right[i] = b.outputR[i] * ramp;
        }
        for (; i < count; ++i)
        {
            left[i] = b.outputL[i] * ramp;
            right[i] = b.outputR[i] * ramp;
        }
        s.meterFeedRamp = ramp;
    }
    // The meter hears nothing from the steps below, so it runs over the whole block first.
    LoudnessReading readings[EngineBlock::maxLength];
    stepLoudnessMeterBlock(s.loudnessMeter, left, right, readings, count);

    // The readings change once per meter block, so their rounding is mostly the one before.
    // The published values are stored once, as they stand at the end of the block.
    double momentaryLufs[EngineBlock::maxLength];
    LoudnessReading rawBefore = readings[0];
    LoudnessReading rounded = { roundToTenth(rawBefore.momentary), roundToTenth(rawBefore.shortTerm) };
    EngineState::LoudnessFifo momentaryFifo = s.momentaryFifo;
    EngineState::LoudnessFifo shortTermFifo = s.shortTermFifo;
    int parity = s.stepParity;
    bool popped = false;
    double momentary = 0.0;
    double shortTerm = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const LoudnessReading& reading = readings[i];
        momentaryLufs[i] = reading.momentary;
        if (! sameBits(reading.momentary, rawBefore.momentary))
            rounded.momentary = roundToTenth(reading.momentary);
        if (! sameBits(reading.shortTerm, rawBefore.shortTerm))
            rounded.shortTerm = roundToTenth(reading.shortTerm);
        rawBefore = reading;
        pushFifo(momentaryFifo, rounded.momentary);
        pushFifo(shortTermFifo, rounded.shortTerm);
        if (parity == 0)
        {
            momentary = popFifo(momentaryFifo);
            popFifo(momentaryFifo);
            shortTerm = popFifo(shortTermFifo);
            popFifo(shortTermFifo);
            popped = true;
        }
        parity = 1 - parity;
    }
    s.momentaryFifo = momentaryFifo;
    s.shortTermFifo = shortTermFifo;
    s.stepParity = parity;

    const double integrated = stepIntegratedLoudnessBlock(s.integrated, momentaryLufs, b.smoothedLufsTarget,
                                                          s.longWindowCounter, count);
    int frame = s.frameCounter;
    int counter = s.longWindowCounter;
    for (int i = 0; i < count; ++i)
    {
        frame = (frame + 1) & 1023;
        counter = counter + 1 == longWindowReadPeriod ? 0 : counter + 1;
    }
    s.frameCounter = frame;
    s.longWindowCounter = counter;

    s.integratedLoudness.store(integrated, std::memory_order_relaxed);
    if (popped)
    {
        s.momentaryLoudness.store(momentary, std::memory_order_relaxed);
        s.shortTermLoudness.store(shortTerm, std::memory_order_relaxed);
    }
}

} // namespace tarsine
