#include "engine/core/Engine.h"

#include "engine/core/Numeric.h"

#include <cmath>

namespace
{
constexpr std::uint32_t randomSeed = 1144108930u;

void resetFifo(EngineState::LoudnessFifo& fifo)
{
    fifo = {};
    fifo.writePos = 2; // two unread zeros ahead of the first real value
    fifo.count = 2;
}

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
    return std::round(10.0 * lufs) * 0.1;
}

void loadControlValues(const EngineState& s, EngineState::ControlCopies& c)
{
    const auto relaxed = std::memory_order_relaxed;
    c.driveGain = s.driveGain.load(relaxed);
    c.densityAmount = s.densityAmount.load(relaxed);
    c.detailAmount = s.detailAmount.load(relaxed);
    c.lowsGain = s.lowsGain.load(relaxed);
    c.highsGain = s.highsGain.load(relaxed);
    c.freezeThresholdGain = s.freezeThresholdGain.load(relaxed);
    c.masterOutGain = s.masterOutGain.load(relaxed);
    c.truePeakGain = s.truePeakGain.load(relaxed);
    c.codecChoice = s.codecChoice.load(relaxed);
}
} // namespace

void setupMainChain(EngineState& s)
{
    s.frameCounter = 0;

    // first half of the chain

    // second half of the chain

    for (int g = 0; g < 5; ++g)
    {
        s.randomState[g] = randomSeed;
        s.randomDraw[g] = 2.0 * nextRandom(s.randomState[g]) - 1.0;
    }
}

void stepMainChain(EngineState& s)
{
    // first half of the chain
    const double softClipOutputL = s.inputL;
    const double softClipOutputR = s.inputR;

    // second half of the chain
    s.outputL = softClipOutputL;
    s.outputR = softClipOutputR;

    for (int g = 0; g < 5; ++g)
        s.randomDraw[g] = 2.0 * nextRandom(s.randomState[g]) - 1.0;
}

void initializeEngine(EngineState& s)
{
    s.meterFeedRamp = 0.0;
    resetFifo(s.momentaryFifo);
    resetFifo(s.shortTermFifo);
    s.stepParity = 0;
    s.longWindowCounter = 0;
    setupMainChain(s);
}

void stepEngine(EngineState& s)
{
    const double target = 0.00013088256215979698 * s.lufsTargetGain.load(std::memory_order_relaxed)
                        + 0.9997382348756805 * s.targetSmootherY1;
    s.smoothedLufsTarget = target + s.targetSmootherY1;
    s.targetSmootherY1 = target;

    loadControlValues(s, s.controls);
    stepMainChain(s);

    s.meterFeedRamp += 0.01 * (1.0 - s.meterFeedRamp);

    const double momentary = -INFINITY;
    const double shortTerm = -INFINITY;
    pushFifo(s.momentaryFifo, roundToTenth(momentary));
    pushFifo(s.shortTermFifo, roundToTenth(shortTerm));

    if (s.stepParity == 0)
    {
        const double m = popFifo(s.momentaryFifo);
        popFifo(s.momentaryFifo);
        const double st = popFifo(s.shortTermFifo);
        popFifo(s.shortTermFifo);
        s.momentaryLoudness.store(m, std::memory_order_relaxed);
        s.shortTermLoudness.store(st, std::memory_order_relaxed);
    }

    ++s.sampleCounter;
    s.stepParity = 1 - s.stepParity;
    s.frameCounter = (s.frameCounter + 1) & 1023;
    s.longWindowCounter = s.longWindowCounter + 1 == 102400 ? 0 : s.longWindowCounter + 1;
}
