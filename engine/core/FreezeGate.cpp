#include "engine/core/FreezeGate.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

using namespace freezegate;

void setupFreezeGate(FreezeGateState& s)
{
    setupKWeightingFilter(s.kWeighting, 48000.0);
}

FreezeGateOutput stepFreezeGate(FreezeGateState& s, StereoSample frameOutput, double freezeThresholdGain)
{
    // Detection starts about 2.6 s after construction.
    const double e = stepOnePoleLowPass(s.detectionEnable, 1.0, enable01Hz);
    const StereoSample in = e <= 0.8 ? StereoSample { 0.0, 0.0 } : frameOutput;

    const double hl = stepOnePoleHighPass(s.highPass50[0], in.left, highPass50Hz);
    const double hr = stepOnePoleHighPass(s.highPass50[1], in.right, highPass50Hz);
    const StereoSample k = stepKWeightingFilter(s.kWeighting, hl, hr, 48000.0);
    const double kl = stepOnePoleLowPass(s.lowPass5k[0], k.left, lowPass5kHz);
    const double kr = stepOnePoleLowPass(s.lowPass5k[1], k.right, lowPass5kHz);

    const double ratio = (std::fabs(kl) + std::fabs(kr)) / (thresholdHeadroom * freezeThresholdGain);
    const double v = ratio > 1e-5 ? ratio : 1e-5;

    const double slow = stepOnePoleLowPass(s.slowLowPass, v, lowPass033Hz);
    const double threshold = std::max(0.1, std::max(slow * 0.707 - 0.01, 1e-5));
    const double fast = stepOnePoleLowPass(s.fastLowPass, v, lowPass500Hz);

    FreezeGateOutput out {};
    out.gateOpen = fast > threshold ? 1.0 : 0.0;
    out.openIndicator = stepOnePoleLowPass(s.indicatorLowPass, out.gateOpen, lowPass20Hz) > 0.25 ? 1.0 : 0.0;
    out.aboveFloor = fast > 0.1 ? 1.0 : 0.0;
    out.freezeFlag = out.aboveFloor == 0.0;
    out.pauseFlag = out.aboveFloor > 0.99 && out.openIndicator == 0.0;
    return out;
}

} // namespace tarsine
