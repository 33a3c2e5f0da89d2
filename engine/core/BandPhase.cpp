#include "engine/core/EnginePhases.h"

#include "engine/core/BandComputers.h"
#include "engine/core/MeterValues.h"
#include "engine/core/SoftClip.h"

namespace tarsine
{

namespace
{
static_assert(EngineBlock::maxLength <= bandComputerBlockLength, "a block must fit the band computers' block");

// The peaks and drive, band activity and band limit ratios depend only on the ungained
// bands, the controls, the gate and the draws, so they run over the whole block before the
// band computers, each in a loop of its own so that the samples of one loop overlap.
void prepareBandInputs(EngineState& s, int count, BandComputerInputs& in)
{
    const EngineBlock& b = s.block;
    const EngineState::ControlCopies& k = s.controls;

    double lowPeak[EngineBlock::maxLength];
    for (int i = 0; i < count; ++i)
        lowPeak[i] = stepLowDetectorPeak(s.bandLevels, b.bands[i].low);

    double driveFactor[EngineBlock::maxLength];
    double bandBase[EngineBlock::maxLength][numBands];
    double peak[EngineBlock::maxLength][numBands];
    double detailSwitch[EngineBlock::maxLength];
    double aboveFloor[EngineBlock::maxLength] {};
    double densityFactor[EngineBlock::maxLength];
    double densityStep[EngineBlock::maxLength];
    for (int i = 0; i < count; ++i)
    {
        const BandSignals bands = { b.bands[i].low, b.bands[i].mid, b.bands[i].pres, b.bands[i].high };
        const BandDrive drive = stepBandDrive(s.bandLevels, bands, lowPeak[i], b.head[i].startUpLevel, k.driveGain,
                                              k.densityAmount, k.lowsGain, k.highsGain);
        in.saw[i] = sawSwitchTiming(drive.densityFactor, s.sampleCounter + static_cast<std::uint32_t>(i));
        in.gateOpen[i] = b.gate[i].gateOpen;
        aboveFloor[i] = b.gate[i].aboveFloor;
        densityFactor[i] = drive.densityFactor;
        densityStep[i] = drive.densityStep;
        driveFactor[i] = drive.driveFactor;
        detailSwitch[i] = b.head[i].detailSwitch;
        for (int band = 0; band < numBands; ++band)
        {
            in.weights[i][band] = drive.weights[band];
            bandBase[i][band] = drive.bandBase[band];
            peak[i][band] = drive.peak[band];
        }
    }

    // The band factors read the limit ratios of the step before, which end this one.
    double releaseBase[EngineBlock::maxLength];
    double ratio[EngineBlock::maxLength][numBands];
    stepBandLimitRatiosAndActivityLevels(s.bandFeedback, peak, detailSwitch, ratio, s.bandLevels, b.noise, aboveFloor,
                                         count, releaseBase, in.activityRatio);
    for (int i = 0; i < count; ++i)
        in.shared[i] = makeBandGainShared(densityFactor[i], densityStep[i], releaseBase[i]);
    for (int i = 0; i < count; ++i)
        for (int band = 0; band < numBands; ++band)
            in.bandFactor[i][2 * band] = in.bandFactor[i][2 * band + 1] =
                bandFactorOf(bandBase[i][band], driveFactor[i], ratio[i][band]);
    in.bands = b.bands;
}

// The first soft clip: its clip activity feeds only itself, so it runs after the band
// computers over the gained bands of the whole block.
void stepFirstSoftClip(EngineState& s, int count, const BandComputerOutputs& computed)
{
    static_assert(EngineBlock::maxLength <= softClipBlockLength, "a block must fit the soft clip's block");
    EngineBlock& b = s.block;
    stepSoftClipBlock(s.softClip, s.bandFeedback, computed.gained, b.noise, count, b.softClipOutput);

    // Band meters from the per-channel gains the band computers applied.
    for (int band = 0; band < numBands; ++band)
        for (int i = 0; i < count; ++i)
            b.meterGain[band][i] = bandMeterGain(computed.gain[i][2 * band], computed.gain[i][2 * band + 1]);
}
} // namespace

void stepBandPhase(EngineState& s, int count)
{
    BandComputerInputs inputs;
    BandComputerOutputs computed;
    prepareBandInputs(s, count, inputs);
    // The band computers a sample at a time: what they do at one sample feeds their next.
    stepBandComputers(s.bandGain, s.bandLevels, inputs, count, computed);
    stepFirstSoftClip(s, count, computed);

    // Only the last sample's flags outlast the block.
    s.pauseFlag.store(s.block.gate[count - 1].pauseFlag, std::memory_order_relaxed);
    s.freezeFlag = s.block.gate[count - 1].freezeFlag;
}

} // namespace tarsine
