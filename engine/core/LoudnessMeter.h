#pragma once

#include "engine/core/FilterPrimitives.h"

namespace tarsine
{

// Loudness after ITU-R BS.1770 without gating: momentary (400 ms) and
// short-term (3 s) windows, both read every 100 ms.
struct LoudnessBlockStage
{
    static constexpr int maxWindows = 30;

    double subBlockLength = 0.0;
    double normaliser = 0.0;
    double windowCount = 0.0;
    double accumulators[2][maxWindows] {};
    double samplesInSubBlock = 0.0;
    double nextWindow = 1.0;
    double completedSubBlocks = 0.0;
    double value = 0.0;
};

struct LoudnessMeter
{
    double sampleRate = 48000.0;
    double channelWeights[2] { 1.0, 1.0 };
    Biquad preFilter {};
    Biquad rlbFilter {};
    StereoGainSectionState preFilterState; // transposed direct form II registers, per channel
    StereoGainSectionState rlbFilterState;
    LoudnessBlockStage momentary;
    LoudnessBlockStage shortTerm;
};

struct LoudnessReading
{
    double momentary;
    double shortTerm;
};

void setupLoudnessMeter(LoudnessMeter& meter);
LoudnessReading stepLoudnessMeter(LoudnessMeter& meter, double left, double right);

// stepLoudnessMeter on each of count (at most 64) samples in order, into readings.
void stepLoudnessMeterBlock(LoudnessMeter& meter, const double* left, const double* right, LoudnessReading* readings,
                            int count);

} // namespace tarsine
