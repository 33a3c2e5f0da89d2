#pragma once

#include "engine/core/FilterPrimitives.h"
#include "engine/core/KWeighting.h"

namespace tarsine
{

// Fixed coefficients (48 kHz).
namespace inputstage
{
inline constexpr OnePole oneHertz { 6.544556364111284e-05, 0.9998691088727178 };

// 4th-order Butterworth high-pass at 25 Hz.
inline constexpr GainSection highPass25[2] = {
    { 0.998746566040561, -2.0, 1.0, -1.997487784180136, 0.9974984799821083 },
    { 0.9969830607607734, -2.0, 1.0, -1.9939607830634483, 0.9939714599796451 },
};

// 10th-order elliptic low-pass, 0.15 dB ripple up to 18.5 kHz, 80 dB stopband.
inline constexpr GainSection lowPassA[5] = {
    { 1.0866921493581536, 1.6546594281967386, 1.0, 1.4123845374204467, 0.9188822784347058 },
    { 1.3595218336520551, 1.7351419839055646, 1.0, 1.2204753796257357, 0.7998596636306058 },
    { 2.0317132353279104, 1.8627423421402398, 1.0, 0.7819057368539563, 0.5363107685438552 },
    { 5.94711213562006, 1.9808206224859757, 1.0, 0.060962876363912344, 0.10556372439661091 },
    { 0.006846270612524199, 1.6196477659218813, 1.0, 1.4940507970687333, 0.9780379807615335 },
};

// 10th-order elliptic low-pass, 0.1 dB ripple up to 20 kHz, 80 dB stopband.
inline constexpr GainSection lowPassB[5] = {
    { 1.1293148479766042, 1.8211918177080553, 1.0, 1.6565690549473893, 0.9315348565875387 },
    { 1.456064060611533, 1.8650957472634244, 1.0, 1.5072808393528254, 0.8289661611149121 },
    { 2.3350630015757248, 1.931753431285701, 1.0, 1.1473782446286567, 0.5876158000774155 },
    { 7.653562817241264, 1.9906615701050863, 1.0, 0.47762790457580295, 0.14041443020964586 },
    { 0.007490269426569382, 1.8015590411785674, 1.0, 1.7213390519164857, 0.9815248471560923 },
};
} // namespace inputstage

// Head of the main chain: slow start-up factors, input noise, 25 Hz high-pass,
// 18.5 kHz elliptic low-pass and the frame stage (a delay of exactly 1024
// samples followed by a 20 kHz elliptic low-pass).
struct InputStageState
{
    static constexpr int frameLength = 1024;

    // Not touched by initialisation.
    double startUpLowPass = 0.0;
    double ratioLowPass = 0.0;
    StereoGainSectionState highPass[2];
    StereoGainSectionState lowPassA[5];
    StereoGainSectionState lowPassB[5];

    // Frame stage: the low-passed input of the last 1024 steps, oldest at the
    // write position.
    double frameDelay[2][frameLength] {};
    int frameDelayPos = 0;
};

struct InputStageOutput
{
    StereoSample frameOutput;
    double startUpLevel;
    double targetToCeiling;
    double detailSwitch;
};

void resetInputStage(InputStageState& s);

InputStageOutput stepInputStage(InputStageState& s, double inputL, double inputR, double noiseDraw,
                                double smoothedLufsTarget, double truePeakGain, double detailAmount);

// stepInputStage on each of count (at most 64) samples in order, into out.
void stepInputStageBlock(InputStageState& s, const double* inputL, const double* inputR, const double* noiseDraw,
                         const double* smoothedLufsTarget, double truePeakGain, double detailAmount,
                         InputStageOutput* out, int count);

} // namespace tarsine
