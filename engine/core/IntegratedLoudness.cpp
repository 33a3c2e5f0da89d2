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
#if defined(__SSE2__)
    {
        // q / weight and 1 / weight in one vector division.
        const __m128d quotients = _mm_div_pd(_mm_set_pd(1.0, q), _mm_set1_pd(s.averagerWeight));
        const double reciprocal = _mm_cvtsd_f64(_mm_unpackhi_pd(quotients, quotients));
        s.average = _mm_cvtsd_f64(quotients) + (1.0 - reciprocal) * s.average;
    }
#else
    s.average = q / s.averagerWeight + (1.0 - 1.0 / s.averagerWeight) * s.average;
#endif
    s.averagerWeight = s.factorInUse * s.averagerWeight + 1.0;

    const double root = std::sqrt(s.average);
    const double level = maxIgnoringNaN(root, 0.85 * s.rmsFollower);

    double& r = s.rmsFollower;
    {
        const double rate = c > 0.1 ? 4.167e-05 : 6.876e-06;
        const double x = maxIgnoringNaN(root, 0.0);
        const double z = x - r > 0.1 ? x : 0.0001 * x;
        r = r + rate * (z - r);
    }

    // The level holds still for long stretches; reuse the last conversion then.
    const double floored = std::max(level, 0.0001);
    if (! (floored == s.lastConvertedLevel))
    {
        s.lastConvertedLevel = floored;
        s.lastIntegratedLufs = std::round(10.0 * 20.0 * std::log10(floored)) * 0.1;
    }
    return s.lastIntegratedLufs;
}

} // namespace tarsine
