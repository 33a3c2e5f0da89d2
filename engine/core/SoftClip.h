#pragma once

#include "engine/core/BandFeedback.h"
#include "engine/core/Bands.h"
#include "engine/core/Crossover.h"
#include "engine/core/FilterPrimitives.h"

namespace tarsine
{

// Fixed coefficients (48 kHz).
namespace softclip
{
inline constexpr OnePole lowPass3Hz { 0.00019631099779788275, 0.9996073780044044 };
inline constexpr OnePole lowPass1Hz { 6.544556364111284e-05, 0.9998691088727178 };
inline constexpr GainSection lowPass90Hz { 3.4410777561222594e-05, 2.0, 1.0, -1.9833395695993394, 0.9834772127095844 };
inline constexpr GainSection lowPass300Hz { 0.00037506961629696616, 2.0, 1.0, -1.9444776577670937, 0.9459779362322814 };
} // namespace softclip

// Band recombination: the LOW band through a two-stage look-ahead soft
// clipper, MID, PRES and HIGH weighted and delayed by the clipper's 169 samples.
struct SoftClipState
{
    static constexpr int lineALength = 130;
    static constexpr int lineBLength = 39;
    static constexpr int bandMixLength = 169;

    // Delay lines as rings: the entry at the position is the oldest and is
    // replaced by this step's value at the end of the step.
    double lineA[lineALength][2] {};
    double lineB[lineBLength][2] {};
    double bandMixDelayLine[bandMixLength][2] {};
    int lineAPos = 0;
    int lineBPos = 0;
    int bandMixPos = 0;

    // Not touched by initialisation.
    double levelLowPass[2] {};
    double thresholdLowPass3Hz = 0.0;
    double thresholdLowPass1Hz = 0.0;
    SectionState lowPass90[2];
    SectionState lowPass300[2];

    // Values of this step written to the lines at the end of the step.
    double clipperInput[2] {};
    double stageOneOutput[2] {};
    double bandMix[2] {};
};

struct SoftClipOutput
{
    StereoSample softClipOutput;
    double error90[2];
    double error300[2];
};

void resetSoftClip(SoftClipState& s);

SoftClipOutput stepSoftClip(SoftClipState& s, const BandSignals& gainedBands, const double (&clipActivity)[2],
                            double noiseDraw);

// End of step: writes this step's clipper input, stage-one output and band mix
// into the three delay lines.
void updateSoftClipLines(SoftClipState& s);

// The most samples stepSoftClipBlock takes at once.
inline constexpr int softClipBlockLength = 64;

// stepSoftClip, updateSoftClipLines and the feedback's updateClipActivity for each of
// count (at most softClipBlockLength) samples in turn, with the same results bit for bit;
// output[i] is sample i's soft clip output. The level, threshold and band mix depend on
// nothing the clip feeds back, so they run beside the clip's own recursion.
void stepSoftClipBlock(SoftClipState& s, BandFeedbackState& feedback, const CrossoverBands* gained,
                       const double* noiseDraw, int count, double (*output)[2]);

} // namespace tarsine
