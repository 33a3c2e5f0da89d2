#include "engine/core/EnginePhases.h"
#include "engine/core/ExactRounding.h"

#include <cmath>
#include <cstring>

namespace tarsine
{

namespace
{
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double roundToTenth(double lufs)
{
    return roundHalfAwayFromZero(10.0 * lufs) * 0.1;
}

// A block of steps through a loudness FIFO: each step pushes its rounded reading, and each
// even step pops two, publishing the first. A pop takes what the last push into its slot
// left there, so the slots and the value published are found from a few of the block's
// last pushes, without stepping the FIFO. Returns whether the block popped at all.
bool runFifo(EngineState::LoudnessFifo& fifo, int parity, const LoudnessReading* readings,
             double LoudnessReading::*reading, int count, double& published)
{
    const int firstWrite = fifo.writePos;
    const double before[4] = { fifo.slots[0], fifo.slots[1], fifo.slots[2], fifo.slots[3] };
    // The slot's value after the push of the given step.
    const auto slotAfter = [&](int slot, int step) {
        const int pushed = step - ((firstWrite + step - slot) & 3);
        return pushed >= 0 ? roundToTenth(readings[pushed].*reading) : before[slot];
    };
    // The even steps are those of the parity the block starts on, every other one.
    const int firstPop = parity == 0 ? 0 : 1;
    const int pops = count > firstPop ? (count - firstPop + 1) / 2 : 0;
    if (pops > 0)
    {
        const int lastPop = firstPop + 2 * (pops - 1);
        published = slotAfter((fifo.readPos + 2 * (pops - 1)) & 3, lastPop);
    }
    for (int slot = 0; slot < 4; ++slot)
        fifo.slots[slot] = slotAfter(slot, count - 1);
    fifo.writePos = (firstWrite + count) & 3;
    fifo.readPos = (fifo.readPos + 2 * pops) & 3;
    fifo.count += count - 2 * pops;
    return pops > 0;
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

    // The published values are stored once, as they stand at the end of the block.
    double momentary = 0.0;
    double shortTerm = 0.0;
    const bool popped =
        runFifo(s.momentaryFifo, s.stepParity, readings, &LoudnessReading::momentary, count, momentary);
    runFifo(s.shortTermFifo, s.stepParity, readings, &LoudnessReading::shortTerm, count, shortTerm);
    s.stepParity = (count & 1) == 0 ? s.stepParity : 1 - s.stepParity;

    double momentaryLufs[EngineBlock::maxLength];
    for (int i = 0; i < count; ++i)
        momentaryLufs[i] = readings[i].momentary;
    const double integrated = stepIntegratedLoudnessBlock(s.integrated, momentaryLufs, b.smoothedLufsTarget,
                                                          s.longWindowCounter, count);
    // Both counters as count single steps leave them: the frame counter modulo 1024, the
    // long-window counter (always below its period, as is count) wrapping at its period.
    s.frameCounter = (s.frameCounter + count) & 1023;
    s.longWindowCounter += count;
    if (s.longWindowCounter >= longWindowReadPeriod)
        s.longWindowCounter -= longWindowReadPeriod;

    s.integratedLoudness.store(integrated, std::memory_order_relaxed);
    if (popped)
    {
        s.momentaryLoudness.store(momentary, std::memory_order_relaxed);
        s.shortTermLoudness.store(shortTerm, std::memory_order_relaxed);
    }
}

} // namespace tarsine
