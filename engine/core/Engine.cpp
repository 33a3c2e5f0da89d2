#include "engine/core/Engine.h"

#include "engine/core/MeterValues.h"
#include "engine/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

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

namespace
{
// The target smoother and the random draws of every sample of the block, ahead of the
// stages that read them.
void stepBlockSources(EngineState& s, int count)
{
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

// Input stage, crossover and freeze gate: none of them hears what comes after it.
void stepBlockHead(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;
    for (int i = 0; i < count; ++i)
        b.head[i] = stepInputStage(s.inputStage, b.inputL[i], b.inputR[i], b.noise[i], b.smoothedLufsTarget[i],
                                   k.truePeakGain, k.detailAmount);

    setFixedCrossoverTunables(s.crossover);
    for (int i = 0; i < count; ++i)
        b.bands[i] = stepCrossover(s.crossover, b.head[i].frameOutput);

    for (int i = 0; i < count; ++i)
        b.gate[i] = stepFreezeGate(s.freezeGate, b.head[i].frameOutput, k.freezeThresholdGain);
}

// The band computers and the first soft clip, a sample at a time: what they do at one
// sample feeds back into the band levels and the soft clip of the next.
void stepBlockBands(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;
    for (int i = 0; i < count; ++i)
    {
        const InputStageOutput& head = b.head[i];
        const FreezeGateOutput& gate = b.gate[i];
        BandSignals bands = { b.bands[i].low, b.bands[i].mid, b.bands[i].pres, b.bands[i].high };

        const BandDrive drive = stepBandPeaksAndDrive(s.bandLevels, bands, head.startUpLevel, k.driveGain,
                                                      k.densityAmount, k.lowsGain, k.highsGain,
                                                      s.bandFeedback.bandLimitRatio);

        const double driveTracking[numBands] = { s.bandGain[bandLow].driveTracking, s.bandGain[bandMid].driveTracking,
                                                 s.bandGain[bandPres].driveTracking,
                                                 s.bandGain[bandHigh].driveTracking };
        const BandActivity activity = stepBandActivity(s.bandLevels, drive, b.noise[i], gate.aboveFloor, driveTracking);
        const BandGainShared shared = makeBandGainShared(drive.densityFactor, drive.densityStep, activity.releaseBase);

        for (Band band : { bandMid, bandPres, bandHigh, bandLow })
            stepBandGainApply(s.bandGain[band], shared, drive.bandFactor[band], bands[band]);
        const double sawState = stepSawSwitch(s.bandLevels, drive.densityFactor,
                                              s.sampleCounter + static_cast<std::uint32_t>(i));
        for (Band band : { bandLow, bandMid, bandPres, bandHigh })
            stepBandGainDetect(s.bandGain[band], band, shared, sawState, bands[band]);

        const SoftClipOutput clip = stepSoftClip(s.softClip, bands, s.bandFeedback.clipActivity, b.noise[i]);
        b.softClipOutput[i][0] = clip.softClipOutput.left;
        b.softClipOutput[i][1] = clip.softClipOutput.right;

        // Band meters (HIGH, PRES, MID, LOW) from the per-channel gains the band computers applied.
        for (Band band : { bandHigh, bandPres, bandMid, bandLow })
            b.meterGain[i][band] = bandMeterGain(s.bandGain[band].gain[0], s.bandGain[band].gain[1]);

        // end-of-step updates
        updateBandMaximum(s.bandLevels, bands);
        updateSoftClipLines(s.softClip);
        for (Band band : { bandLow, bandMid, bandPres, bandHigh })
            updateBandTracking(s.bandGain[band], band, shared, gate.gateOpen, activity.trackingMax);
        updateBandFeedback(s.bandFeedback, drive.peak, clip.error90, clip.error300, head.detailSwitch);
        s.pauseFlag.store(gate.pauseFlag, std::memory_order_relaxed);
    }
    s.freezeFlag = b.gate[count - 1].freezeFlag;
}

// Mono bass, codec low-pass, high-frequency side chain, bass divider, AAC equaliser, then
// the limiter's side chain and the leveler; the leveler's divisor reaches the limiter's
// gain staging at the next sample.
void stepBlockLimiterFeed(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const double codec = s.controls.codecChoice;
    for (int i = 0; i < count; ++i)
    {
        double left = b.softClipOutput[i][0];
        double right = b.softClipOutput[i][1];
        stepMonoBass(s.monoBassCodec, codec, left, right);
        stepCodecLowpass(s.monoBassCodec, codec, left, right);
        stepHfPeakSideChain(s.hfSideChain, left, right, b.noise[i]);
        stepAdaptiveSmoothing(s.hfSideChain, codec, left, right);
        stepBassDivider(s.bassDivider, left, right);
        stepAacEqualiser(s.aacEqualiser, codec, left, right);

        const InputStageOutput& head = b.head[i];
        const LimiterSideChainOutput limiter = stepLimiterSideChain(
            s.limiterSideChain, left, right, head.startUpLevel, head.targetToCeiling, b.noise[i]);
        for (int c = 0; c < 2; ++c)
        {
            b.limiterInput[i][c] = limiter.limiterInput[c];
            b.runningMaximum[i][c] = limiter.runningMaximum[c];
        }

        const LevellerOutput leveller = stepLeveler(s.leveller, limiter.staged, limiter.stagedWithStartUp);
        // The gain staging of the next sample divides by this; never below 0.
        s.limiterSideChain.levelerDivisor = std::max(leveller.divisor, 0.0);
        b.meterGain[i][5] = levelerMeterGain(leveller.meterValue);
    }
}

// The limiter's gain smoothing and the delayed, divided output.
void stepBlockOutput(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;
    for (int i = 0; i < count; ++i)
    {
        double divisor[2];
        stepGainSmoothing(s.outputStage, b.runningMaximum[i], divisor);
        stepOutputStage(s.outputStage, b.limiterInput[i], divisor, k.truePeakGain, k.masterOutGain, b.outputL[i],
                        b.outputR[i]);
        b.meterGain[i][4] = limiterMeterGain(divisor);
    }
}

// The output's loudness: the meter, the integrated loudness and the published values.
void stepBlockLoudness(EngineState& s, int count)
{
    EngineBlock& b = s.block;
    for (int i = 0; i < count; ++i)
    {
        s.meterFeedRamp += 0.01 * (1.0 - s.meterFeedRamp);
        const LoudnessReading reading = stepLoudnessMeter(s.loudnessMeter, b.outputL[i] * s.meterFeedRamp,
                                                          b.outputR[i] * s.meterFeedRamp);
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
} // namespace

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

void stepEngineBlock(EngineState& s, int count)
{
    // Each stage runs over the whole block before the next starts; every stage still sees
    // its inputs sample by sample in order, so the result is the same as stepping the
    // whole chain one sample at a time, while the processor can overlap the samples of a
    // stage's long chains of dependent arithmetic.
    loadControlValues(s, s.controls);
    stepBlockSources(s, count);
    stepBlockHead(s, count);
    stepBlockBands(s, count);
    stepBlockLimiterFeed(s, count);
    stepBlockOutput(s, count);
    stepBlockLoudness(s, count);
    s.sampleCounter += static_cast<std::uint32_t>(count);

    const int last = count - 1;
    const EngineBlock& b = s.block;
    s.outputL = b.outputL[last];
    s.outputR = b.outputR[last];
    for (int band = 0; band < numBands; ++band)
        s.bandMeterGain[band] = b.meterGain[last][band];
    s.limiterMeterGain = b.meterGain[last][4];
    s.levelerMeterGain = b.meterGain[last][5];
}

void stepEngine(EngineState& s)
{
    s.block.inputL[0] = s.inputL;
    s.block.inputR[0] = s.inputR;
    stepEngineBlock(s, 1);
}

} // namespace tarsine
