#pragma once

#include "engine/core/FilterPrimitives.h"

namespace tarsine
{

// The two K-weighting stages of ITU-R BS.1770 at 48 kHz.
inline constexpr Biquad kWeightingShelf { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                          -1.69065929318241, 0.73248077421585 };
inline constexpr Biquad kWeightingHighPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

// Stereo K-weighting object of the main chain (gate, 65 Hz switch, leveler).
struct KWeightingFilter
{
    double sampleRate = 0.0;
    bool redesignPending = false;
    bool initialised = false;
    bool firstCallPending = false;
    double initialStateValue = 0.0;
    Biquad stage1 {};
    Biquad stage2 {};
    double inputGain = 1.0;
    double middleGain = 1.0;
    double outputGain = 1.0;
    StereoGainSectionState stage1State; // transposed direct form II registers, per channel
    StereoGainSectionState stage2State;
};

struct StereoSample
{
    double left;
    double right;
};

// One step of a ready design (see prepareKWeightingFilter) on states the caller holds: the
// filter's own, or copies kept in registers over a block.
inline StereoSample filterKWeighting(const KWeightingFilter& design, StereoGainSectionState& stage1,
                                     StereoGainSectionState& stage2, double left, double right)
{
    // Both channels side by side, each with the single-channel operations in order.
    double y[2] = { design.inputGain * left, design.inputGain * right };
    stepStereoTransposedBiquad(stage1, y, design.stage1);
    y[0] *= design.middleGain;
    y[1] *= design.middleGain;
    stepStereoTransposedBiquad(stage2, y, design.stage2);
    return { design.outputGain * y[0], design.outputGain * y[1] };
}

// Stores the rate, zeroes the states and designs both stages.
void setupKWeightingFilter(KWeightingFilter& filter, double sampleRate);

StereoSample stepKWeightingFilter(KWeightingFilter& filter, double left, double right, double sampleRate);

// The first part of each step: takes a changed rate, redesigns and clears the states as the
// step would before filtering. A second call with the same rate changes nothing, so a
// block of steps at one rate may call it once and then filter every sample.
void prepareKWeightingFilter(KWeightingFilter& filter, double sampleRate);

} // namespace tarsine
