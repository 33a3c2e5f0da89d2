#include "engine/core/EnginePhases.h"

#include "engine/core/MeterValues.h"

#include <initializer_list>

namespace tarsine
{

// The band computers and the first soft clip, a sample at a time: what they do at one
// sample feeds back into the band levels and the soft clip of the next.
void stepBandPhase(EngineState& s, int count)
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
            b.meterGain[band][i] = bandMeterGain(s.bandGain[band].gain[0], s.bandGain[band].gain[1]);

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

} // namespace tarsine
