#pragma once

#include "engine/core/Bands.h"

namespace tarsine
{

// Fixed coefficients (48 kHz).
namespace bandfeedback
{
inline constexpr OnePole lowPass5Hz { 0.00032714218939589035, 0.9993457156212082 };
inline constexpr OnePole lowPass2Hz { 0.00013088256215979698, 0.9997382348756805 };
} // namespace bandfeedback

// Values computed at the end of a step that the band stages read on the next:
// the band limit ratios (how loud the other bands are against each band, each
// bounded by a slow limiter) and the clip activity of the first soft clip.
struct BandFeedbackState
{
    // Reset by initialisation.
    double limitedPeakFollower[8] {};
    double limitedPeakLimiter[8] {};
    double bandLimitRatio[numBands] {};

    // Not touched by initialisation.
    double clipErrorLowPass5Hz[2] {};
    double clipErrorLowPass2Hz[2] {};
    double clipActivity[2] {};
};

void resetBandFeedback(BandFeedbackState& s);

// bandPeak: the band peaks of the band detection; error90/error300: the
// low-passed clip errors of this step.
void updateBandFeedback(BandFeedbackState& s, const double (&bandPeak)[numBands], const double (&error90)[2],
                        const double (&error300)[2], double detailSwitch);

// Its two parts, which depend on nothing else in the step: the clip activity
// (from the clip errors) and the band limit ratios (from the band peaks, which
// come from the ungained bands).
void updateClipActivity(BandFeedbackState& s, const double (&error90)[2], const double (&error300)[2]);
void updateBandLimitRatio(BandFeedbackState& s, const double (&bandPeak)[numBands], double detailSwitch);

// Meter gain of a band from its two channel gains (the smaller, limited to [-0.0001, 1]),
// and the same in dB (at most 0 dB).
double bandMeterGain(double gainLeft, double gainRight);
double bandGainReductionDb(double gainLeft, double gainRight);

// bandMeterGain for count samples of every band, from each sample's gains by lane
// (2 * band + channel) into meter[band][i]: the same values bit for bit.
void bandMeterGainsOverBlock(const double (*gain)[2 * numBands], int count, double* const (&meter)[numBands]);

} // namespace tarsine
