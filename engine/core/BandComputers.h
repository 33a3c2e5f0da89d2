#pragma once

#include "engine/core/BandFeedback.h"
#include "engine/core/BandGain.h"
#include "engine/core/BandLevels.h"
#include "engine/core/Crossover.h"

namespace tarsine
{

// The four band gain computers over a block, all eight channels of the four bands side by
// side in vector lanes (lane = 2 * band + channel), and a band's own values (drive tracking,
// common level, the shared followers) four bands side by side. Each lane computes exactly what stepBandGainApply, stepBandGainDetect and
// updateBandTracking compute for its band and channel, operation by operation, so the
// result is the same bit for bit as stepping the bands one by one.

inline constexpr int bandComputerBlockLength = 64;

// What the computers read of each sample, none of it depending on what they did before.
struct BandComputerInputs
{
    const CrossoverBands* bands; // the ungained bands, count of them
    // Each band's factor by lane (2 * band + channel).
    alignas(32) double bandFactor[bandComputerBlockLength][2 * numBands];
    double weights[bandComputerBlockLength][numBands];
    double activityRatio[bandComputerBlockLength];
    BandGainShared shared[bandComputerBlockLength];
    SawSwitchTiming saw[bandComputerBlockLength];
    double gateOpen[bandComputerBlockLength];
};

struct BandComputerOutputs
{
    // The bands with their gains applied, in the crossover's band order.
    CrossoverBands gained[bandComputerBlockLength];
    // Each sample's gains by lane.
    double gain[bandComputerBlockLength][2 * numBands];
};

enum class BandLaneSet
{
    best,  // AVX where the processor has it, else SSE2
    sse2,
    avx
};

// True when the processor (and system) can run the AVX form.
bool bandComputersHaveAvx();

// Steps the computers over count samples (at most the block length): per sample the
// tracking maximum, apply, the 65 Hz switch (from the band maximum of the sample before),
// detect, the band maximum and the tracking update. Asking for AVX where the processor
// lacks it runs the SSE2 form.
void stepBandComputers(BandGainState (&computers)[numBands], BandLevelsState& levels, const BandComputerInputs& in,
                       int count, BandComputerOutputs& out, BandLaneSet lanes = BandLaneSet::best);

// updateBandLimitRatio over count samples (at most the block length) in lanes, each lane
// with the scalar operations in the same order: the same result bit for bit, without the
// branches the scalar form takes on the programme. Leaves each sample's limit ratios
// before its update (those its band factors read) in ratioBefore.
void stepBandLimitRatios(BandFeedbackState& s, const double (*bandPeak)[numBands], const double* detailSwitch,
                         int count, double (*ratioBefore)[numBands], BandLaneSet lanes = BandLaneSet::best);

// stepBandActivityLevels over count samples (at most the block length), the four bands'
// levels and quotients in lanes; leaves each sample's release base and new activity ratio.
void stepBandActivityLevelsOverBlock(BandLevelsState& s, const double (*bandPeak)[numBands], const double* noiseDraw,
                                     const double* aboveFloor, int count, double* releaseBase, double* activityRatio,
                                     BandLaneSet lanes = BandLaneSet::best);

// The two above in one loop over the block (they share nothing), with the same results.
void stepBandLimitRatiosAndActivityLevels(BandFeedbackState& feedback, const double (*bandPeak)[numBands],
                                          const double* detailSwitch, double (*ratioBefore)[numBands],
                                          BandLevelsState& levels, const double* noiseDraw, const double* aboveFloor,
                                          int count, double* releaseBase, double* activityRatio,
                                          BandLaneSet lanes = BandLaneSet::best);

} // namespace tarsine
