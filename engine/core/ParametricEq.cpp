/*
 * Designs and runs the stereo peaking filter. Setup stores the tunables and designs the
 * coefficients. Each step then compares the incoming tunables with the stored ones and redesigns
 * only when one has changed. Both channels share one coefficient set but keep separate states.
 * Frequencies reach the design normalised to half the sample rate. Before setup, changed tunables
 * are only stored and trigger no redesign.
 */
#include "engine/core/ParametricEq.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
constexpr double epsilon = 2.220446049250313e-16;
constexpr double pi = 3.141592653589793;

// Treats two NaNs as equal, so a NaN centre frequency or gain does not count as a change on every
// step.
bool sameTunable(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

void redesign(ParametricEq& eq)
{
    const double nyquist = eq.sampleRate * 0.5;
    double b[3];
    double a[3];
    designParametricEq(eq.gain, eq.centreFrequency / nyquist, eq.bandwidth / nyquist, b, a);
    eq.coefficients = Biquad { b[0], b[1], b[2], a[1], a[2] };
}
} // namespace

void designParametricEq(double gainDb, double centre, double bandwidth, double numerator[3], double denominator[3])
{
    const double wo = std::min(centre, 1.0);
    const double bw = std::min(bandwidth, 1.0);
    // A gain of minus infinity gets a fixed band-edge gain near -3 dB instead of half of infinity;
    // other gains put the band edges at half the peak gain in dB.
    const double gb = std::isinf(gainDb) && gainDb < 0.0 ? -3.010299956639812 : gainDb / 2.0;

    numerator[0] = 1.0;
    numerator[1] = 0.0;
    numerator[2] = 0.0;
    denominator[0] = 1.0;
    denominator[1] = 0.0;
    denominator[2] = 0.0;

    // A near-zero gain keeps the identity filter written above.
    if (std::fabs(gainDb) <= epsilon)
        return;

    const double g2 = std::pow(10.0, gainDb / 10.0);
    const double gb2 = std::pow(10.0, gb / 10.0);
    // These cases would give h = 0 (g2 equal to gb2) or divide by zero (gb2 equal to 1), so the
    // identity filter is kept.
    if (std::fabs(g2 - gb2) <= epsilon || std::fabs(gb2 - 1.0) <= epsilon)
        return;

    const double t = std::tan(std::max(bw, 0.0) * pi / 2.0);
    const double h = std::sqrt((g2 - gb2) / (gb2 - 1.0));
    const double l = std::sqrt(g2);

    // Exact cosines at 0, 0.5 and 1 avoid rounding; for example, cos(0.5π) computes to about 6e-17
    // rather than 0.
    double c;
    if (wo == 0.0)
        c = 1.0;
    else if (wo == 1.0)
        c = -1.0;
    else if (wo == 0.5)
        c = 0.0;
    else
        c = std::cos(wo * pi);

    const double u = (l * t + h) / (h + t);
    const double w = (l * t - h) / (h + t);
    const double v = (t - h) / (h + t);

    // At DC or Nyquist a first-order section is used, with both second-order taps set to zero.
    if (c == 1.0 || c == -1.0)
    {
        numerator[0] = u;
        numerator[1] = c * w;
        numerator[2] = 0.0;
        denominator[1] = c * v;
        denominator[2] = 0.0;
    }
    else
    {
        numerator[0] = u;
        numerator[1] = (w - u) * c;
        numerator[2] = -w;
        denominator[1] = (v - 1.0) * c;
        denominator[2] = -v;
    }
}

void setupParametricEq(ParametricEq& eq, double centreHz, double gainDb, double bandwidthHz, double sampleRate)
{
    eq.sampleRate = sampleRate;
    eq.centreFrequency = centreHz;
    eq.gain = gainDb;
    eq.bandwidth = bandwidthHz;
    eq.initialised = true;
    eq.tunablesChanged = false;
    redesign(eq);
    // Both channel states start from initialValue.
    for (auto& s : eq.states)
        s = SectionState { eq.initialValue, eq.initialValue };
}

void updateParametricEqTunables(ParametricEq& eq, double centreHz, double gainDb, double bandwidthHz)
{
    if (!(bandwidthHz == eq.bandwidth) || !sameTunable(centreHz, eq.centreFrequency) || !sameTunable(gainDb, eq.gain))
    {
        eq.bandwidth = bandwidthHz;
        eq.centreFrequency = centreHz;
        eq.gain = gainDb;
        if (eq.initialised)
            eq.tunablesChanged = true;
    }
    if (eq.tunablesChanged)
    {
        eq.tunablesChanged = false;
        redesign(eq);
    }
}

void stepParametricEq(ParametricEq& eq, double& left, double& right, double centreHz, double gainDb, double bandwidthHz)
{
    updateParametricEqTunables(eq, centreHz, gainDb, bandwidthHz);
    left = stepTransposedBiquad(eq.states[0], left, eq.coefficients);
    right = stepTransposedBiquad(eq.states[1], right, eq.coefficients);
}

} // namespace tarsine
