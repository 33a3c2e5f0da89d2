#include "engine/core/EnginePhases.h"

#include "engine/core/BandComputers.h"
#include "engine/core/BlockPipeline.h"
#include "engine/core/MeterValues.h"
#include "engine/core/SoftClip.h"
#include "engine/core/StereoLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarsine
{

namespace
{
static_assert(EngineBlock::maxLength <= bandComputerBlockLength, "a block must fit the band computers' block");

using lanes::Pair;

inline std::uint64_t bitsOf(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

constexpr auto pairedLowDetector = pairedSections(bandlevels::lowDetectorSections);

// The terms of one start-up level: the drive, the 65 Hz switch's density terms and the
// shared values of the band gain computers (all but the release base).
struct TermsOfLevel
{
    BandDriveTerms drive;
    SawSwitchTiming saw;
    BandGainShared shared;
};

TermsOfLevel termsOfLevel(double startUpLevel, const EngineState::ControlCopies& k)
{
    TermsOfLevel t;
    t.drive = bandDriveTerms(startUpLevel, k.driveGain, k.densityAmount, k.lowsGain, k.highsGain);
    t.saw = sawSwitchDensityTerms(t.drive.densityFactor);
    // Only the release base of the shared values depends on more than the density.
    t.shared = makeBandGainShared(t.drive.densityFactor, t.drive.densityStep, 0.0);
    return t;
}

// The peaks and drive, band activity and band limit ratios depend only on the ungained
// bands, the controls, the gate and the draws, so they run over the whole block before the
// band computers, each in a loop of its own so that the samples of one loop overlap.
void prepareBandInputs(EngineState& s, int count, BandComputerInputs& in)
{
    const EngineBlock& b = s.block;
    BandLevelsState& levels = s.bandLevels;

    // The low band's detector cascade as a wavefront over the block.
    double low[EngineBlock::maxLength][2];
    for (int i = 0; i < count; ++i)
    {
        low[i][0] = b.bands[i].low.left;
        low[i][1] = b.bands[i].low.right;
    }
    runForThisProcessor([&] { runGainCascade(levels.lowDetector, pairedLowDetector, low, count); });

    double peak[EngineBlock::maxLength][numBands];
    double detailSwitch[EngineBlock::maxLength];
    double aboveFloor[EngineBlock::maxLength];
    // Each peak is std::max(|left|, |right|) in the first lane; the low one starts from 0.
    // The four start-up weights' low-passes, two bands to a vector, run in the same loop:
    // their recursion is a chain of a multiply and an add per sample, which the peaks'
    // independent work fills in beside.
    const auto peakOf = [](Pair magnitude) { return lanes::max(magnitude, Pair { magnitude[1], magnitude[0] })[0]; };
    const OnePole& weightLowPass = bandlevels::lowPass008Hz;
    double (&weightState)[numBands] = levels.startUpWeightLowPass;
    Pair lowWeights = { weightState[bandLow], weightState[bandMid] };
    Pair highWeights = { weightState[bandPres], weightState[bandHigh] };
    const Pair one = lanes::splat(1.0);
    const Pair weightFloor = lanes::splat(0.0001);
    for (int i = 0; i < count; ++i)
    {
        const Pair lowMagnitude = lanes::abs(bandlevels::lowDetectorGain * Pair { low[i][0], low[i][1] });
        peak[i][bandLow] = peakOf(Pair { lanes::max(lanes::splat(0.0), lowMagnitude)[0], lowMagnitude[1] });
        peak[i][bandMid] = peakOf(lanes::abs(Pair { b.bands[i].mid.left, b.bands[i].mid.right }));
        peak[i][bandPres] = peakOf(lanes::abs(Pair { b.bands[i].pres.left, b.bands[i].pres.right }));
        peak[i][bandHigh] = peakOf(lanes::abs(Pair { b.bands[i].high.left, b.bands[i].high.right }));
        in.gateOpen[i] = b.gate[i].gateOpen;
        aboveFloor[i] = b.gate[i].aboveFloor;
        detailSwitch[i] = b.head[i].detailSwitch;

        const Pair lowBands = lanes::clampOrdered(lanes::onePoleLowPass(lowWeights, one, weightLowPass) - 0.05,
                                                  weightFloor, one);
        const Pair highBands = lanes::clampOrdered(lanes::onePoleLowPass(highWeights, one, weightLowPass) - 0.05,
                                                   weightFloor, one);
        in.weights[i][bandLow] = lowBands[0];
        in.weights[i][bandMid] = lowBands[1];
        in.weights[i][bandPres] = highBands[0];
        in.weights[i][bandHigh] = highBands[1];
    }
    weightState[bandLow] = lowWeights[0];
    weightState[bandMid] = lowWeights[1];
    weightState[bandPres] = highWeights[0];
    weightState[bandHigh] = highWeights[1];

    // The terms that follow the start-up level alone (the controls hold for the block),
    // worked out again only where the level changes: after the start-up, never.
    bool oneLevel = true;
    const std::uint64_t firstLevel = bitsOf(b.head[0].startUpLevel);
    for (int i = 1; i < count; ++i)
        oneLevel &= bitsOf(b.head[i].startUpLevel) == firstLevel;

    double saw[EngineBlock::maxLength];
    sawtoothsFrom(s.sampleCounter, count, saw);

    // The band factors read the limit ratios of the step before, which end this one.
    double releaseBase[EngineBlock::maxLength];
    double ratio[EngineBlock::maxLength][numBands];
    stepBandLimitRatiosAndActivityLevels(s.bandFeedback, peak, detailSwitch, ratio, levels, b.noise, aboveFloor,
                                         count, releaseBase, in.activityRatio);
    const auto fill = [&](int i, const TermsOfLevel& t) __attribute__((always_inline)) {
        in.saw[i] = t.saw;
        in.saw[i].saw = saw[i];
        in.shared[i] = t.shared;
        in.shared[i].releaseBase = releaseBase[i];

        // bandFactorOf two bands to a vector, each band's factor in both its channels' lanes.
        const Pair drive = lanes::splat(t.drive.driveFactor);
        for (int band = 0; band < numBands; band += 2)
        {
            const Pair base = { t.drive.bandBase[band], t.drive.bandBase[band + 1] };
            const Pair r = { ratio[i][band], ratio[i][band + 1] };
            const Pair factor = lanes::max(lanes::splat(0.0), (0.0625 * r + base) * drive);
            const Pair first = { factor[0], factor[0] };
            const Pair second = { factor[1], factor[1] };
            std::memcpy(&in.bandFactor[i][2 * band], &first, sizeof first);
            std::memcpy(&in.bandFactor[i][2 * band + 2], &second, sizeof second);
        }
    };
    // One start-up level over the whole block (every block after the start-up) keeps its
    // terms in registers; while the level moves, each sample's terms are formed where they
    // are used, without a store of them to read back.
    if (oneLevel)
    {
        const TermsOfLevel t = termsOfLevel(b.head[0].startUpLevel, s.controls);
        for (int i = 0; i < count; ++i)
            fill(i, t);
    }
    else
    {
        std::uint64_t levelOfTerms = firstLevel;
        TermsOfLevel t = termsOfLevel(b.head[0].startUpLevel, s.controls);
        for (int i = 0; i < count; ++i)
        {
            const std::uint64_t level = bitsOf(b.head[i].startUpLevel);
            if (level != levelOfTerms)
            {
                t = termsOfLevel(b.head[i].startUpLevel, s.controls);
                levelOfTerms = level;
            }
            fill(i, t);
        }
    }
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
    bandMeterGainsOverBlock(computed.gain, count, { b.meterGain[bandLow], b.meterGain[bandMid], b.meterGain[bandPres],
                                                    b.meterGain[bandHigh] });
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
