#include "engine/core/EnginePhases.h"

#include "engine/core/MeterValues.h"

#include <initializer_list>

namespace tarsine
{

namespace
{
constexpr int maxLength = EngineBlock::maxLength;

// What the band computers need of each sample that does not depend on what they did
// at an earlier sample, worked out for the whole block before they run.
struct BandPhaseInputs
{
    double lowPeak[maxLength];
    double bandFactor[maxLength][numBands];
    double weights[maxLength][numBands];
    double activityRatio[maxLength];
    BandGainShared shared[maxLength];
    SawSwitchTiming saw[maxLength];
};

// The bands after the band computers, for the soft clip.
struct GainedBands
{
    BandSignals bands[maxLength];
};

// The peaks and drive, band activity and band limit ratios depend only on the ungained
// bands, the controls, the gate and the draws, so they run over the whole block first,
// each in a loop of its own so that the samples of one loop overlap.
void prepareBandInputs(EngineState& s, int count, BandPhaseInputs& in)
{
    const EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;

    for (int i = 0; i < count; ++i)
        in.lowPeak[i] = stepLowDetectorPeak(s.bandLevels, { b.bands[i].low.left, b.bands[i].low.right });

    for (int i = 0; i < count; ++i)
    {
        const BandSignals bands = { b.bands[i].low, b.bands[i].mid, b.bands[i].pres, b.bands[i].high };
        BandDrive drive = stepBandDrive(s.bandLevels, bands, in.lowPeak[i], b.head[i].startUpLevel, k.driveGain,
                                        k.densityAmount, k.lowsGain, k.highsGain);
        // The band factors read the limit ratios of the step before, which end this one.
        applyBandLimitRatio(drive, s.bandFeedback.bandLimitRatio);
        updateBandLimitRatio(s.bandFeedback, drive.peak, b.head[i].detailSwitch);

        const double releaseBase = stepBandActivityLevels(s.bandLevels, drive.peak, b.noise[i], b.gate[i].aboveFloor);
        in.activityRatio[i] = s.bandLevels.activityRatio;
        in.shared[i] = makeBandGainShared(drive.densityFactor, drive.densityStep, releaseBase);
        in.saw[i] = sawSwitchTiming(drive.densityFactor, s.sampleCounter + static_cast<std::uint32_t>(i));
        for (int band = 0; band < numBands; ++band)
        {
            in.bandFactor[i][band] = drive.bandFactor[band];
            in.weights[i][band] = drive.weights[band];
        }
    }
}

// The band computers a sample at a time: what they do at one sample feeds their next.
void stepBandComputers(EngineState& s, int count, const BandPhaseInputs& in, GainedBands& out)
{
    EngineBlock& b = s.block;
    for (int i = 0; i < count; ++i)
    {
        BandSignals& bands = out.bands[i];
        bands[bandLow] = b.bands[i].low;
        bands[bandMid] = b.bands[i].mid;
        bands[bandPres] = b.bands[i].pres;
        bands[bandHigh] = b.bands[i].high;

        const double driveTracking[numBands] = { s.bandGain[bandLow].driveTracking, s.bandGain[bandMid].driveTracking,
                                                 s.bandGain[bandPres].driveTracking,
                                                 s.bandGain[bandHigh].driveTracking };
        const double trackingMax = bandTrackingMax(in.weights[i], driveTracking, in.activityRatio[i]);
        const BandGainShared& shared = in.shared[i];

        for (Band band : { bandMid, bandPres, bandHigh, bandLow })
            stepBandGainApply(s.bandGain[band], shared, in.bandFactor[i][band], bands[band]);
        const double sawState = stepSawSwitch(s.bandLevels, in.saw[i]);
        for (Band band : { bandLow, bandMid, bandPres, bandHigh })
            stepBandGainDetect(s.bandGain[band], band, shared, sawState, bands[band]);

        // Band meters (HIGH, PRES, MID, LOW) from the per-channel gains the band computers applied.
        for (Band band : { bandHigh, bandPres, bandMid, bandLow })
            b.meterGain[band][i] = bandMeterGain(s.bandGain[band].gain[0], s.bandGain[band].gain[1]);

        // end-of-step updates
        updateBandMaximum(s.bandLevels, bands);
        for (Band band : { bandLow, bandMid, bandPres, bandHigh })
            updateBandTracking(s.bandGain[band], band, shared, b.gate[i].gateOpen, trackingMax);
    }
}

// The first soft clip: its clip activity feeds only itself, so it runs after the band
// computers over the gained bands of the whole block.
void stepFirstSoftClip(EngineState& s, int count, const GainedBands& gained)
{
    EngineBlock& b = s.block;
    for (int i = 0; i < count; ++i)
    {
        const SoftClipOutput clip = stepSoftClip(s.softClip, gained.bands[i], s.bandFeedback.clipActivity, b.noise[i]);
        b.softClipOutput[i][0] = clip.softClipOutput.left;
        b.softClipOutput[i][1] = clip.softClipOutput.right;
        updateSoftClipLines(s.softClip);
        updateClipActivity(s.bandFeedback, clip.error90, clip.error300);
    }
}
} // namespace

void stepBandPhase(EngineState& s, int count)
{
    BandPhaseInputs inputs;
    GainedBands gained;
    prepareBandInputs(s, count, inputs);
    stepBandComputers(s, count, inputs, gained);
    stepFirstSoftClip(s, count, gained);

    // Only the last sample's flags outlast the block.
    s.pauseFlag.store(s.block.gate[count - 1].pauseFlag, std::memory_order_relaxed);
    s.freezeFlag = s.block.gate[count - 1].freezeFlag;
}

} // namespace tarsine
