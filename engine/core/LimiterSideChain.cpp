#include "engine/core/LimiterSideChain.h"

#include "engine/core/EllipticSections.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
constexpr auto lowPass19k = ellipticSections(generated::limiterLowPass19k);
constexpr GainSection lowPass300[1] = { { 0.00037506961629696616, 2.0, 1.0, -1.9444776577670937, 0.9459779362322814 } };
constexpr GainSection lowPass5k5[1] = { { 0.08462538225744402, 2.0, 1.0, -1.0255429036851946, 0.3640444327149709 } };
constexpr OnePole startRamp02Hz { 1.308979804564937e-05, 0.9999738204039087 };

constexpr double allpassCoefficient = 0.035;

// Fifteen blocks of two first-order allpasses per channel; every block output is a
// peak candidate, so peaks between samples are caught whatever their phase.
void peakDispersion(LimiterSideChainState& state, const double (&r0)[2], double (&peak)[2])
{
    peak[0] = std::fabs(r0[0]);
    peak[1] = std::fabs(r0[1]);
    stepStereoAllpassPeaks(state.allpass, LimiterSideChainState::allpassBlocks, allpassCoefficient, r0, peak);
}
} // namespace

double pushRunningMaximum(RunningMaximum& queue, double value, int time)
{
    constexpr int span = RunningMaximum::span;
    // The expired front entry leaves before the new value is placed: after a falling run
    // the queue is full, and the new value would otherwise land on the front's slot.
    while (queue.count > 0 && queue.times[queue.front] <= time - span)
    {
        queue.front = (queue.front + 1) % span;
        --queue.count;
    }
    while (queue.count > 0 && queue.values[(queue.front + queue.count - 1) % span] <= value)
        --queue.count;
    const int back = (queue.front + queue.count) % span;
    queue.values[back] = value;
    queue.times[back] = time;
    ++queue.count;
    return queue.values[queue.front];
}

void advanceRunningMaximumClock(int& clock, RunningMaximum* queues, int queueCount)
{
    if (++clock <= runningMaximumClockWrap)
        return;
    clock -= runningMaximumClockWrap;
    for (int i = 0; i < queueCount; ++i)
        for (int& t : queues[i].times)
            t -= runningMaximumClockWrap;
}

void initialiseLimiterSideChain(LimiterSideChainState& state)
{
    // The divisor starts at its steady-state minimum: at 0 the first step would divide
    // by the clamped 1e-7 and click.
    state.levelerDivisor = 1.0;
    for (auto& pair : state.softClipDelayLine)
        pair[0] = pair[1] = 0.0;
    state.softClipDelayPosition = 0;
    for (int c = 0; c < 2; ++c)
    {
        state.restorationHistory[c][0] = state.restorationHistory[c][1] = 0.0;
        state.runningMaximum[c] = RunningMaximum {};
    }
    for (auto& block : state.allpass)
        block = StereoAllpassBlockState {};
    state.clock = 0;
}

LimiterSideChainOutput stepLimiterSideChain(LimiterSideChainState& state, double left, double right, double startUpLevel,
                                            double targetToCeiling, double limiterNoise)
{
    LimiterSideChainOutput out {};

    const double ramp = stepOnePoleLowPass(state.startRamp, 1.0, startRamp02Hz);
    const double rampC = std::max(ramp, 0.001);
    const double mp = std::max(startUpLevel, 0.025);
    const double ms = std::max(state.levelerDivisor, 1e-7);
    state.levelerDivisor = ms;
    const double mv = std::max(targetToCeiling, 0.05);
    const double threshold = 0.79 * std::max(3.16228 * mv + 0.0, 0.1);

    const double noise = 0.000316228 * limiterNoise * 1e-5;

    advanceRunningMaximumClock(state.clock, state.runningMaximum, 2);

    double* oldest = state.softClipDelayLine[state.softClipDelayPosition];
    double lp[2] = { left, right };
    stepStereoGainCascade(state.lowPass19k, lp, lowPass19k.sections);

    double softClipInput[2];
    double overshoot[2];
    for (int c = 0; c < 2; ++c)
    {
        const double p = 0.316228 * 3.16228 * lp[c] * rampC * 1.7782794100389228;
        const double pm = p * mp;
        const double s = (1.0 / ms) * pm * mv;
        out.staged[c] = p;
        out.stagedWithStartUp[c] = pm;
        softClipInput[c] = s;
        overshoot[c] = clampCore(s, -threshold, threshold) - s;
    }
    stepStereoGainCascade(state.lowPass300, overshoot, lowPass300);
    double clipped[2];
    for (int c = 0; c < 2; ++c)
        clipped[c] = 1.9 * (overshoot[c] + oldest[c]);
    stepStereoGainCascade(state.clippedLowPass19k, clipped, lowPass19k.sections);

    double v[2];
    for (int c = 0; c < 2; ++c)
    {
        out.limiterInput[c] = clipped[c];
        v[c] = (clipped[c] + noise) * 0.966051;
    }
    double m[2] = { v[0], v[1] };
    stepStereoGainCascade(state.lowPass5k5, m, lowPass5k5);
    double r0[2];
    for (int c = 0; c < 2; ++c)
    {
        double* history = state.restorationHistory[c];
        r0[c] = ((history[0] - m[c]) * 1.44544 + m[c]) * 1.07152;
        history[0] = history[1];
        history[1] = v[c];
    }

    double w[2];
    peakDispersion(state, r0, w);
    for (int c = 0; c < 2; ++c)
    {
        const double required = std::max(w[c] * 2.113489039836647 - 1.0592537251772889, 1e-5);
        out.runningMaximum[c] = pushRunningMaximum(state.runningMaximum[c], required, state.clock);
    }

    // The oldest pair has been read; the newest soft-clip input takes its place.
    oldest[0] = softClipInput[0];
    oldest[1] = softClipInput[1];
    state.softClipDelayPosition = (state.softClipDelayPosition + 1) % LimiterSideChainState::softClipDelay;
    return out;
}

} // namespace tarsine
