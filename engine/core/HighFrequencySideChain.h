#pragma once

#include "engine/core/FilterPrimitives.h"

namespace tarsine
{

// Measures the programme's high-frequency peak content relative to its level and
// uses it to open or close a two-pole smoother on the main signal: strong HF
// peaks keep it open, little HF lets it close to a floor set by the codec.
// A second emphasis path runs on the smoothed signal; its output takes the smoothed
// signal's place for samples of 7.96 to 11.94 (about +18 to +21.5 dBFS), levels that
// loud programme at high drive does reach here.
struct HighFrequencySideChainState
{
    double hfEnvelope = 0.0;
    StereoGainSectionState highPass350[1];
    StereoGainSectionState lowPass24[3]; // transposed direct form II registers
    bool lowPass24Started = false;
    StereoGainSectionState bandPass[2];
    double highPass10k[2] {};
    StereoGainSectionState lowPass14k5[5];
    StereoAllpassBlockState allpass[7];
    double hfPeakHold[2] {};
    double hfFastFollower = 0.0;
    double hfSlowFollower = 0.0;
    double slowFollowerLowPass = 0.0;
    double smoother[2][2] {};
    StereoGainSectionState secondPathBandPass[2];
    double secondPathHighPass10k[2] {};
    StereoGainSectionState secondPathLowPass16k[5];
    double coefficient = 1.0; // smoothing coefficient of the last step, in [0.01, 1]
};

// Resets the followers, holds, detector chain and smoother.
void initialiseHfSideChain(HighFrequencySideChainState& state);

// Updates the detector and the two peak holds from the main pair (left unchanged).
// detectorNoise: this step's draw of the detector's generator, in (-1, 1).
void stepHfPeakSideChain(HighFrequencySideChainState& state, double left, double right, double detectorNoise);

// Smooths the main pair with a coefficient derived from the holds, then advances
// the slow follower. With the codec Off the pair comes back unchanged.
void stepAdaptiveSmoothing(HighFrequencySideChainState& state, double codec, double& left, double& right);

// stepHfPeakSideChain then stepAdaptiveSmoothing on each of count (at most 64) pairs in
// place, in order; detectorNoise holds each step's draw.
void stepHfSideChainBlock(HighFrequencySideChainState& state, double codec, double (*x)[2], const double* detectorNoise,
                          int count);

} // namespace tarsine
