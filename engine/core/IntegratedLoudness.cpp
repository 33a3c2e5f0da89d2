#include "engine/core/IntegratedLoudness.h"

#include "engine/core/Numeric.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarsine
{

namespace
{
// max that lets a number win over NaN, as the level arithmetic expects.
double maxIgnoringNaN(double a, double b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a > b ? a : b;
}

bool sameBits(double a, double b)
{
    return longwindow::detail::sameBits(a, b);
}

// One step of the exponential averager of the mean square q: the average moves with the weight
// as it stands, then the weight moves on.
inline void stepAverager(double q, double factor, double& average, double& weight)
{
#if defined(__SSE2__)
    // q / weight and 1 / weight in one vector division.
    const __m128d quotients = _mm_div_pd(_mm_set_pd(1.0, q), _mm_set1_pd(weight));
    const double reciprocal = _mm_cvtsd_f64(_mm_unpackhi_pd(quotients, quotients));
    average = _mm_cvtsd_f64(quotients) + (1.0 - reciprocal) * average;
#else
    average = q / weight + (1.0 - 1.0 / weight) * average;
#endif
    weight = factor * weight + 1.0;
}

// The integrated loudness in LUFS of a level, rounded to 0.1 and never below -80; the last
// conversion is kept, as the level holds still for long stretches.
double convertedLevel(IntegratedLoudnessState& s, double level)
{
    const double floored = std::max(level, 0.0001);
    if (! (floored == s.lastConvertedLevel))
    {
        s.lastConvertedLevel = floored;
        s.lastIntegratedLufs = std::round(10.0 * 20.0 * std::log10(floored)) * 0.1;
    }
    return s.lastIntegratedLufs;
}
} // namespace

void resetIntegratedLoudness(IntegratedLoudnessState& s)
{
    s.trackedLevel = 0.0;
    s.targetChangeState = 0.0;
    s.targetFollower = 0.0;
    s.previousTargetFollower = 0.0;
    s.rmsFollower = 0.0;
    s.gateHold = 0.0;
    s.gatedLevel = 0.0;
    longwindow::reset(s.longWindow);
    s.averagerWeight = 0.0;
    s.average = 0.0;
    s.factorInUse = 0.0;
    s.previousFactor = 0.0;
    s.averagerStarted = false;
    s.averagerSettled = false;
    s.firstStep = true;
}

double stepIntegratedLoudness(IntegratedLoudnessState& s, double momentaryLufs, double smoothedLufsTarget,
                              int longWindowCounter)
{
    // Gate: hold the last level above -70 LUFS, pass it while within 10 dB of the tracked level.
    // The momentary loudness changes only once per meter block; reuse the gain between.
    if (! (momentaryLufs == s.lastMomentaryLufs))
    {
        s.lastMomentaryLufs = momentaryLufs;
        s.lastMomentaryGain = powSnf(10.0, 0.05 * momentaryLufs);
    }
    const double a = s.lastMomentaryGain;
    const double d = 20.0 * a * 0.316228 - s.trackedLevel;
    s.trackedLevel = s.trackedLevel + std::max(d, 1e-9) + 0.0001 * std::min(d, 1e-9);
    if (momentaryLufs > -70.0)
        s.gateHold = a;
    // The ring's newest run always holds the gated level, so only a change needs writing.
    if (20.0 * a > s.trackedLevel && ! longwindow::detail::sameBits(s.gateHold, s.gatedLevel))
    {
        s.gatedLevel = s.gateHold;
        longwindow::push(s.longWindow, s.gatedLevel);
    }
    double rms = 0.0;
    if (longwindow::advance(s.longWindow, longWindowCounter, rms))
        s.longWindowRms = rms;

    // 0.3 Hz start-up ramp of the constant 1.
    const double u = 1.9634568563607228e-05 + 0.9999607308628727 * s.startUpRampU1;
    const double ramp = u + s.startUpRampU1;
    s.startUpRampU1 = u;

    // Slow follower of the loudness target.
    double& f = s.targetFollower;
    {
        const double rate = ramp > 0.1 ? 4.167e-05 : 6.876e-06;
        const double t = std::max(smoothedLufsTarget, 0.0);
        const double x = t - f > 0.1 ? t : 0.0001 * t;
        f = f + rate * (x - f);
    }

    // Rises while the follower still moves.
    double& c = s.targetChangeState;
    {
        const double v = f == s.previousTargetFollower ? 0.0005 : 1.0;
        const double y = std::max(v - c, 0.000316) > 0.3 ? v : 0.0;
        if (y - c > 0.1)
            c = y;
        else
            c = c + 1.042e-05 * (y - c);
        s.previousTargetFollower = f;
    }

    const double lambda = c > 0.1 ? 1e-06 : 0.99999882;

    // Exponential averager of the long-window mean square.
    const double q = s.longWindowRms * s.longWindowRms;
    if (s.firstStep || lambda != s.previousFactor)
        s.factorInUse = lambda;
    s.previousFactor = lambda;
    s.firstStep = false;
    if (! s.averagerStarted)
    {
        s.averagerWeight = 1.0;
        s.average = 0.0;
        s.averagerStarted = true;
    }
    stepAverager(q, s.factorInUse, s.average, s.averagerWeight);
    s.averagerSettled = false;
    const double root = std::sqrt(s.average);
    const double level = maxIgnoringNaN(root, 0.85 * s.rmsFollower);

    double& r = s.rmsFollower;
    {
        const double rate = c > 0.1 ? 4.167e-05 : 6.876e-06;
        const double x = maxIgnoringNaN(root, 0.0);
        const double z = x - r > 0.1 ? x : 0.0001 * x;
        r = r + rate * (z - r);
    }

    return convertedLevel(s, level);
}

double stepIntegratedLoudnessBlock(IntegratedLoudnessState& s, const double* momentaryLufs,
                                   const double* smoothedLufsTarget, int longWindowCounter, int count)
{
    if (count <= 0)
        return s.lastIntegratedLufs;

    // The gate and the long window, whose read-out is all the rest takes from them: it comes
    // at most once in a block shorter than the read-out period.
    const double rmsBefore = s.longWindowRms;
    int readOutStep = -1;
    {
        double tracked = s.trackedLevel;
        double gateHold = s.gateHold;
        double gatedLevel = s.gatedLevel;
        double lastLufs = s.lastMomentaryLufs;
        double gain = s.lastMomentaryGain;
        int counter = longWindowCounter;
        for (int i = 0; i < count; ++i)
        {
            const double lufs = momentaryLufs[i];
            if (! (lufs == lastLufs))
            {
                lastLufs = lufs;
                gain = powSnf(10.0, 0.05 * lufs);
            }
            const double a = gain;
            const double d = 20.0 * a * 0.316228 - tracked;
            tracked = tracked + std::max(d, 1e-9) + 0.0001 * std::min(d, 1e-9);
            if (lufs > -70.0)
                gateHold = a;
            if (20.0 * a > tracked && ! sameBits(gateHold, gatedLevel))
            {
                gatedLevel = gateHold;
                longwindow::push(s.longWindow, gatedLevel);
            }
            double rms = 0.0;
            if (longwindow::advance(s.longWindow, counter, rms))
            {
                s.longWindowRms = rms;
                readOutStep = i;
            }
            counter = counter + 1 == longWindowReadPeriod ? 0 : counter + 1;
        }
        s.trackedLevel = tracked;
        s.gateHold = gateHold;
        s.gatedLevel = gatedLevel;
        s.lastMomentaryLufs = lastLufs;
        s.lastMomentaryGain = gain;
    }

    // The followers and the averager, their recursions side by side in registers. A settled
    // averager needs neither its divisions nor its square root until the mean square (the
    // long window's read-out) or the factor changes.
    double u1 = s.startUpRampU1;
    double f = s.targetFollower;
    double previousF = s.previousTargetFollower;
    double c = s.targetChangeState;
    double factor = s.factorInUse;
    double previousFactor = s.previousFactor;
    bool first = s.firstStep;
    double average = s.average;
    double weight = s.averagerWeight;
    bool started = s.averagerStarted;
    bool settled = s.averagerSettled;
    double root = s.averageRoot;
    double r = s.rmsFollower;
    double rms = rmsBefore;
    double level = 0.0;
    for (int i = 0; i < count; ++i)
    {
        if (i == readOutStep)
        {
            rms = s.longWindowRms;
            settled = false;
        }
        const double u = 1.9634568563607228e-05 + 0.9999607308628727 * u1;
        const double ramp = u + u1;
        u1 = u;
        {
            const double rate = ramp > 0.1 ? 4.167e-05 : 6.876e-06;
            const double t = std::max(smoothedLufsTarget[i], 0.0);
            const double x = t - f > 0.1 ? t : 0.0001 * t;
            f = f + rate * (x - f);
        }
        {
            const double v = f == previousF ? 0.0005 : 1.0;
            const double y = std::max(v - c, 0.000316) > 0.3 ? v : 0.0;
            if (y - c > 0.1)
                c = y;
            else
                c = c + 1.042e-05 * (y - c);
            previousF = f;
        }
        const bool fast = c > 0.1;
        const double lambda = fast ? 1e-06 : 0.99999882;
        if (first || lambda != previousFactor)
        {
            factor = lambda;
            settled = false;
        }
        previousFactor = lambda;
        first = false;
        if (! started)
        {
            weight = 1.0;
            average = 0.0;
            started = true;
            settled = false;
        }
        if (! settled)
        {
            const double averageBefore = average;
            const double weightBefore = weight;
            stepAverager(rms * rms, factor, average, weight);
            settled = sameBits(average, averageBefore) && sameBits(weight, weightBefore);
            root = std::sqrt(average);
        }
        if (i == count - 1)
            level = maxIgnoringNaN(root, 0.85 * r);
        {
            const double rate = fast ? 4.167e-05 : 6.876e-06;
            const double x = maxIgnoringNaN(root, 0.0);
            const double z = x - r > 0.1 ? x : 0.0001 * x;
            r = r + rate * (z - r);
        }
    }
    s.startUpRampU1 = u1;
    s.targetFollower = f;
    s.previousTargetFollower = previousF;
    s.targetChangeState = c;
    s.factorInUse = factor;
    s.previousFactor = previousFactor;
    s.firstStep = first;
    s.average = average;
    s.averagerWeight = weight;
    s.averagerStarted = started;
    s.averagerSettled = settled;
    s.averageRoot = root;
    s.rmsFollower = r;

    return convertedLevel(s, level);
}

} // namespace tarsine
