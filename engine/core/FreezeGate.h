#pragma once

#include "engine/core/InputStage.h"
#include "engine/core/KWeighting.h"

namespace tarsine
{

// Fixed coefficients (48 kHz).
namespace freezegate
{
inline constexpr OnePole enable01Hz { 6.544941858527898e-06, 0.9999869101162829 };
inline constexpr OnePole highPass50Hz { 0.9967381703212959, 0.9934763406425917 };
inline constexpr OnePole lowPass5kHz { 0.25342728698434797, 0.4931454260313042 };
inline constexpr OnePole lowPass033Hz { 2.1597983013842977e-05, 0.9999568040339722 };
inline constexpr OnePole lowPass500Hz { 0.031698896003969315, 0.9366022079920615 };
inline constexpr OnePole lowPass20Hz { 0.0013072864516988417, 0.9973854270966023 };

// +15 dB: the level is compared with the threshold raised by 15 dB.
inline constexpr double thresholdHeadroom = 5.623413251903491;
} // namespace freezegate

// Decides on every sample whether the programme is loud enough for the band
// dynamics to keep adapting, and drives the FREEZE and PAUSE lamps.
struct FreezeGateState
{
    // Not touched by initialisation.
    double detectionEnable = 0.0;
    double highPass50[2] {};
    double lowPass5k[2] {};
    double slowLowPass = 0.0;
    double fastLowPass = 0.0;
    double indicatorLowPass = 0.0;

    KWeightingFilter kWeighting;
};

struct FreezeGateOutput
{
    double gateOpen;
    double aboveFloor;
    double openIndicator;
    bool freezeFlag;
    bool pauseFlag;
};

void setupFreezeGate(FreezeGateState& s);

FreezeGateOutput stepFreezeGate(FreezeGateState& s, StereoSample frameOutput, double freezeThresholdGain);

// stepFreezeGate on each of count (at most 64) samples in order; frames[n].frameOutput is
// sample n's input.
void stepFreezeGateBlock(FreezeGateState& s, const InputStageOutput* frames, double freezeThresholdGain,
                         FreezeGateOutput* out, int count);

} // namespace tarsine
