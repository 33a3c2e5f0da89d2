#pragma once

#include "engine/core/FilterPrimitives.h"

namespace tarsine
{

// Turns the main signal into the limiter's input and works out, per channel, how
// much reduction that input needs over the coming 32 samples.
struct RunningMaximum
{
    static constexpr int span = 32;
    double values[span] {};
    int times[span] {};
    int front = 0; // index of the oldest (largest) entry
    int count = 0;
};

// The values a stereo running maximum over RunningMaximum::span samples still needs from
// before the current run.
struct RunningMaximumWindow
{
    static constexpr int span = RunningMaximum::span;
    // The last span - 1 pairs, oldest first; -infinity where nothing was pushed yet.
    double history[span - 1][2];
    int filled = 0;         // how many of the history's pairs were pushed, up to span - 1
    int positiveRun = span - 1; // newest history pairs in a row above 0 (unfilled ones count)
    RunningMaximumWindow();
};

struct LimiterSideChainState
{
    static constexpr int softClipDelay = 38;
    static constexpr int allpassBlocks = 15;

    StereoGainSectionState lowPass19k[5];
    double startRamp = 0.0;
    double levelerDivisor = 1.0;
    StereoGainSectionState lowPass300[1];
    double softClipDelayLine[softClipDelay][2] {};
    int softClipDelayPosition = 0; // oldest pair, overwritten by the newest
    StereoGainSectionState clippedLowPass19k[5];
    StereoGainSectionState lowPass5k5[1];
    double restorationHistory[2][2] {}; // [channel][older, newer]
    StereoAllpassBlockState allpass[allpassBlocks];
    RunningMaximumWindow runningMaximum;
};

struct LimiterSideChainOutput
{
    double limiterInput[2];     // y: the soft-clipped pair the output stage delays
    double staged[2];           // P: the 19 kHz low-passed, ramped pair
    double stagedWithStartUp[2]; // P x Mp
    double runningMaximum[2];   // required reduction, maximum of the last 32 samples
};

// Resets the divisor, the soft-clip delay line, the restoration history, the allpass
// chain and the running maximum.
void initialiseLimiterSideChain(LimiterSideChainState& state);

// limiterNoise: this step's draw of the limiter's generator, in (-1, 1).
LimiterSideChainOutput stepLimiterSideChain(LimiterSideChainState& state, double left, double right, double startUpLevel,
                                            double targetToCeiling, double limiterNoise);

// stepLimiterSideChain over a run of samples, in the two parts the leveler sits between.
// The first: the start ramp and the 19 kHz low-pass of the input give each sample's staged
// pair P and P x Mp, which do not depend on the leveler's divisor.
void stageLimiterInput(LimiterSideChainState& state, const double (*input)[2], const double* startUpLevel, int count,
                       double (*staged)[2], double (*stagedWithStartUp)[2]);

// The second: sample i's gain staging divides by levelerDivisor[i] (floored at 1e-7, the
// floored value left in the state), then the soft clip, restoration, peak dispersion and
// running maximum.
void finishLimiterSideChain(LimiterSideChainState& state, const double (*stagedWithStartUp)[2],
                            const double* levelerDivisor, const double* targetToCeiling, const double* limiterNoise,
                            int count, double (*limiterInput)[2], double (*runningMaximum)[2]);

// Pushes this sample's value and returns the largest of the last `span` values.
double pushRunningMaximum(RunningMaximum& queue, double value, int time);

// Per channel, what pushRunningMaximum returns for each value of a run of up to 64 pairs
// pushed in turn, with the window's history carried between runs.
void runningMaxima(RunningMaximumWindow& window, const double (*values)[2], int count, double (*maxima)[2]);

} // namespace tarsine
