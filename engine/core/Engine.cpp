#include "engine/core/Engine.h"
#include "engine/core/EnginePhases.h"
#include "engine/core/Numeric.h"


namespace tarsine
{

namespace
{
constexpr std::uint32_t randomSeed = 1144108930u;

void resetFifo(EngineState::LoudnessFifo& fifo)
{
    fifo = {};
    fifo.writePos = 2; // two unread zeros ahead of the first real value
    fifo.count = 2;
}

double drawUniform(std::uint32_t& state)
{
    return 2.0 * nextRandom(state) - 1.0;
}

// The five generators start from one seed and draw once per step each, so their
// states and draws are always equal: one is drawn and the others take its values.
void shareFirstDraw(EngineState& s)
{
    for (int g = 1; g < 5; ++g)
    {
        s.randomState[g] = s.randomState[0];
        s.randomDraw[g] = s.randomDraw[0];
    }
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
    resetInputStage(s.inputStage);
    setupCrossover(s.crossover);
    setupBandLevels(s.bandLevels);
    setupFreezeGate(s.freezeGate);
    for (BandGainState& band : s.bandGain)
        resetBandGain(band);
    resetSoftClip(s.softClip);
    resetBandFeedback(s.bandFeedback);

    // second half of the chain
    initialiseHfSideChain(s.hfSideChain);
    setupSlopeFilter(s.bassDivider.slopeFilter);
    setupAacEqualiser(s.aacEqualiser);
    initialiseLimiterSideChain(s.limiterSideChain);
    initialiseOutputStage(s.outputStage);
    initialiseLeveller(s.leveller);
    // end of the second half

    s.randomState[0] = randomSeed;
    s.randomDraw[0] = drawUniform(s.randomState[0]);
    shareFirstDraw(s);
}

void stepSourcesPhase(EngineState& s, int count)
{
    loadControlValues(s, s.controls);
    EngineBlock& b = s.block;
    const double lufsTargetGain = s.lufsTargetGain.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        // 2 Hz low-pass of the loudness target.
        const double target = 0.00013088256215979698 * lufsTargetGain + 0.9997382348756805 * s.targetSmootherY1;
        b.smoothedLufsTarget[i] = target + s.targetSmootherY1;
        s.targetSmootherY1 = target;

        b.noise[i] = s.randomDraw[0];
        s.randomDraw[0] = drawUniform(s.randomState[0]);
    }
    s.smoothedLufsTarget = b.smoothedLufsTarget[count - 1];
    shareFirstDraw(s);
}

void initializeEngine(EngineState& s)
{
    s.meterFeedRamp = 0.0;
    resetFifo(s.momentaryFifo);
    resetFifo(s.shortTermFifo);
    s.stepParity = 0;
    s.longWindowCounter = 0;
    resetIntegratedLoudness(s.integrated);
    setupMainChain(s);
    s.loudnessMeter.sampleRate = 48000.0;
    s.loudnessMeter.channelWeights[0] = 1.0;
    s.loudnessMeter.channelWeights[1] = 1.0;
    setupLoudnessMeter(s.loudnessMeter);
}

void finishBlock(EngineState& s, int count)
{
    s.sampleCounter += static_cast<std::uint32_t>(count);

    const int last = count - 1;
    const EngineBlock& b = s.block;
    s.outputL = b.outputL[last];
    s.outputR = b.outputR[last];
    for (int band = 0; band < numBands; ++band)
        s.bandMeterGain[band] = b.meterGain[band][last];
    s.limiterMeterGain = b.meterGain[EngineBlock::limiterMeter][last];
    s.levelerMeterGain = b.meterGain[EngineBlock::levelerMeter][last];
}

void stepEngineBlock(EngineState& s, int count)
{
    // Each stage runs over the whole block before the next starts; every stage still sees
    // its inputs sample by sample in order, so the result is the same as stepping the
    // whole chain one sample at a time, while the processor can overlap the samples of a
    // stage's long chains of dependent arithmetic.
    stepSourcesPhase(s, count);
    stepHeadPhase(s, count);
    stepBandPhase(s, count);
    stepConditioningPhase(s, count);
    stepLimiterPhase(s, count);
    stepOutputPhase(s, count);
    stepLoudnessPhase(s, count);
    finishBlock(s, count);
}

void stepEngine(EngineState& s)
{
    s.block.inputL[0] = s.inputL;
    s.block.inputR[0] = s.inputR;
    stepEngineBlock(s, 1);
}

} // namespace tarsine
