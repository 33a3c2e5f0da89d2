#pragma once

#include "engine/core/FilterPrimitives.h"
#include "engine/core/GeneratedFilterCoefficients.h"

namespace tarsine
{

// Turns the limiter's running maximum into a smooth divisor (window average, dB
// with a slowly adapting offset and a transient hold, back to linear, second
// window average) and applies it to the limiter input after a 138-sample look-ahead.
struct OutputStageState
{
    static constexpr int lookAhead = 138;
    static constexpr int reductionTaps = generated::reductionWindowLength;
    static constexpr int divisorTaps = generated::divisorWindowLength;

    // Histories are rings of left/right pairs, each pair stored twice (at p and
    // p + taps) so a window is applied without wrapping, to both channels in one pass.
    double reductionHistory[2 * reductionTaps][2] {};
    int reductionPosition = 0;
    double divisorHistory[2 * divisorTaps][2] {};
    int divisorPosition = 0;

    // Steady stretches need no window sums: after a full window of running maxima
    // at or below 0.96 the reduction is exactly 0 dB, and after a full window of
    // unit envelopes the average is the one computed once in unitEnvelopeAverage.
    int quietReductionRun = 0;
    int unitEnvelopeRun = 0;
    double unitEnvelopeAverage[2] {};

    double reductionOffset[2] {};
    double releaseFollower[2] {};
    StereoGainSectionState offsetFilter[8];
    double lowPass250[2] {};
    double lowPass3[2] {};
    double lowPass1_5[2] {};
    double lowPass3_5[2] {};
    double reductionHold[2] {};
    double transientFlag[2] {};
    StereoGainSectionState transientHighPass[5];
    double transientLowPass3_5[2] {};

    double limiterDelayLine[lookAhead][2] {};
    int delayPosition = 0; // oldest pair, overwritten by the newest
};

// Below this power 10^power is taken as exactly 1 without calling the power function. The
// exact value lies within 2^-58 of 1, a quarter of a unit in the last place or less, so a power
// function accurate to better than three quarters of a unit (the numeric library's is about half
// of one) returns exactly 1 there, as it does for a power of 0. The call is slow on the tiny and
// subnormal totals a decaying reduction leaves behind.
constexpr double negligibleEnvelopePower = 0x1p-60;

// Resets the look-ahead line, the offset, the release follower and the transient hold.
void initialiseOutputStage(OutputStageState& state);

// Produces the averaged envelope divisor per channel from the running maximum.
void stepGainSmoothing(OutputStageState& state, const double (&runningMaximum)[2], double (&divisor)[2]);

// stepGainSmoothing over `count` consecutive samples, with the same result. Only the
// offset and hold recursion runs sample by sample; the window sums, logarithms and
// envelopes of many samples are worked out together.
void stepGainSmoothingBlock(OutputStageState& state, const double (*runningMaximum)[2], int count,
                            double (*divisor)[2]);

// Takes the oldest limiter input from the look-ahead line, stores the newest and
// returns the output pair; the transient hold is advanced after the output.
void stepOutputStage(OutputStageState& state, const double (&limiterInput)[2], const double (&divisor)[2],
                     double truePeakGain, double masterOutGain, double& outputL, double& outputR);

// stepOutputStage over `count` consecutive samples.
void stepOutputStageBlock(OutputStageState& state, const double (*limiterInput)[2], const double (*divisor)[2],
                          int count, double truePeakGain, double masterOutGain, double* outputL, double* outputR);

} // namespace tarsine
