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

void stepMainChain(EngineState& s)
{
    const EngineState::ControlCopies& k = s.controls;

    // first half of the chain
    const InputStageOutput head = stepInputStage(s.inputStage, s.inputL, s.inputR, s.randomDraw[0],
                                                 s.smoothedLufsTarget, k.truePeakGain, k.detailAmount);

    setFixedCrossoverTunables(s.crossover);
    const CrossoverBands split = stepCrossover(s.crossover, head.frameOutput);
    BandSignals bands = { split.low, split.mid, split.pres, split.high };

    const BandDrive drive = stepBandPeaksAndDrive(s.bandLevels, bands, head.startUpLevel, k.driveGain,
                                                  k.densityAmount, k.lowsGain, k.highsGain,
                                                  s.bandFeedback.bandLimitRatio);
    const FreezeGateOutput gate = stepFreezeGate(s.freezeGate, head.frameOutput, k.freezeThresholdGain);

    const double driveTracking[numBands] = { s.bandGain[bandLow].driveTracking, s.bandGain[bandMid].driveTracking,
                                             s.bandGain[bandPres].driveTracking, s.bandGain[bandHigh].driveTracking };
    const BandActivity activity = stepBandActivity(s.bandLevels, drive, s.randomDraw[4], gate.aboveFloor, driveTracking);
    const BandGainShared shared = makeBandGainShared(drive.densityFactor, drive.densityStep, activity.releaseBase);

    for (Band b : { bandMid, bandPres, bandHigh, bandLow })
        stepBandGainApply(s.bandGain[b], shared, drive.bandFactor[b], bands[b]);
    const double sawState = stepSawSwitch(s.bandLevels, drive.densityFactor, s.sampleCounter);
    for (Band b : { bandLow, bandMid, bandPres, bandHigh })
        stepBandGainDetect(s.bandGain[b], b, shared, sawState, bands[b]);

    const SoftClipOutput clip = stepSoftClip(s.softClip, bands, s.bandFeedback.clipActivity, s.randomDraw[1]);

    // Per-channel gains the band computers applied, for the meters.
    double bandGains[numBands][2];
    for (int b = 0; b < numBands; ++b)
    {
        bandGains[b][0] = s.bandGain[b].gain[0];
        bandGains[b][1] = s.bandGain[b].gain[1];
    }

    // second half of the chain: takes clip.softClipOutput, writes the output
    // pair and the limiter and leveler gain reductions.
    {
        const double codec = k.codecChoice;
        double left = clip.softClipOutput.left;
        double right = clip.softClipOutput.right;
        stepMonoBass(s.monoBassCodec, codec, left, right);
        stepCodecLowpass(s.monoBassCodec, codec, left, right);
        stepHfPeakSideChain(s.hfSideChain, left, right, s.randomDraw[2]);
        stepAdaptiveSmoothing(s.hfSideChain, codec, left, right);
        stepBassDivider(s.bassDivider, left, right);
        stepAacEqualiser(s.aacEqualiser, codec, left, right);

        const LimiterSideChainOutput limiter = stepLimiterSideChain(
            s.limiterSideChain, left, right, head.startUpLevel, head.targetToCeiling, s.randomDraw[3]);
        double divisor[2];
        stepGainSmoothing(s.outputStage, limiter.runningMaximum, divisor);
        stepOutputStage(s.outputStage, limiter.limiterInput, divisor, k.truePeakGain, k.masterOutGain, s.outputL,
                        s.outputR);

        const LevellerOutput leveller = stepLeveler(s.leveller, limiter.staged, limiter.stagedWithStartUp);
        // The gain staging of the next sample divides by this; never below 0.
        s.limiterSideChain.levelerDivisor = std::max(leveller.divisor, 0.0);

        s.limiterMeterGain = limiterMeterGain(divisor);
        s.levelerMeterGain = levelerMeterGain(leveller.meterValue);
    }
    // end of the second half

    // Band meters (HIGH, PRES, MID, LOW).
    for (Band b : { bandHigh, bandPres, bandMid, bandLow })
        s.bandMeterGain[b] = bandMeterGain(bandGains[b][0], bandGains[b][1]);

    // end-of-step updates of the first half
    updateBandMaximum(s.bandLevels, bands);
    updateSoftClipLines(s.softClip);
    for (Band b : { bandLow, bandMid, bandPres, bandHigh })
        updateBandTracking(s.bandGain[b], b, shared, gate.gateOpen, activity.trackingMax);
    updateBandFeedback(s.bandFeedback, drive.peak, clip.error90, clip.error300, head.detailSwitch);
    s.freezeFlag = gate.freezeFlag;
    s.pauseFlag.store(gate.pauseFlag, std::memory_order_relaxed);

    // Every stage has used its draw; draw the next ones.
    s.randomDraw[0] = drawUniform(s.randomState[0]);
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

void stepEngine(EngineState& s)
{
    // 2 Hz low-pass of the loudness target.
    const double target = 0.00013088256215979698 * s.lufsTargetGain.load(std::memory_order_relaxed)
                        + 0.9997382348756805 * s.targetSmootherY1;
    s.smoothedLufsTarget = target + s.targetSmootherY1;
    s.targetSmootherY1 = target;

    loadControlValues(s, s.controls);
    stepMainChain(s);

    s.meterFeedRamp += 0.01 * (1.0 - s.meterFeedRamp);
    const LoudnessReading reading = stepLoudnessMeter(s.loudnessMeter, s.outputL * s.meterFeedRamp,
                                                      s.outputR * s.meterFeedRamp);
    pushFifo(s.momentaryFifo, roundToTenth(reading.momentary));
    pushFifo(s.shortTermFifo, roundToTenth(reading.shortTerm));

    s.integratedLoudness.store(stepIntegratedLoudness(s.integrated, reading.momentary, s.smoothedLufsTarget,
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

    ++s.sampleCounter;
    s.stepParity = 1 - s.stepParity;
    s.frameCounter = (s.frameCounter + 1) & 1023;
    s.longWindowCounter = s.longWindowCounter + 1 == 102400 ? 0 : s.longWindowCounter + 1;
}

} // namespace tarsine
