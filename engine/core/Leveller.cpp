#include "engine/core/Leveller.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
constexpr GainSection highPass350 { 0.9681229787301855, -2.0, 1.0, -1.9352295547066953, 0.9372623602140466 };
constexpr GainSection highPass5 { 0.9995373067694788, -2.0, 1.0, -1.9990743994539206, 0.9990748276239947 };
constexpr GainSection lowPass8 { 2.7395279609073424e-07, 2.0, 1.0, -1.9985190392909893, 0.9985201351021736 };
constexpr GainSection lowPass4 { 6.851355141325679e-08, 2.0, 1.0, -1.9992595195441227, 0.9992597935983283 };
constexpr GainSection lowPass1 { 4.2832859984208745e-09, 2.0, 1.0, -1.9998148798781052, 0.9998148970112494 };

constexpr OnePole lowPass60 { 0.003911649911246544, 0.9921767001775068 };
constexpr OnePole lowPass3 { 0.00019631099779788275, 0.9996073780044044 };
constexpr OnePole lowPass033 { 2.1597983013842977e-05, 0.9999568040339722 };

constexpr double peakingCentre = 3000.0;
constexpr double peakingGainDb = 0.3;
constexpr double peakingBandwidth = 2500.0;

double stepStereoWeight(LevellerState& state, const double (&staged)[2])
{
    double h[2] = { staged[0], staged[1] };
    stepStereoGainSection(state.highPass350, h, highPass350);
    const double hl = h[0];
    const double hr = h[1];

    const double peak = std::max(std::max(std::fabs(5.0 * hr), std::fabs(5.0 * hl)), 0.05);
    double& n = state.normFollower;
    const double rate = (peak > n ? 0.01 : 0.0) + (peak < 0.25 * n ? 5e-06 : 0.0);
    n += (peak - n) * rate;

    const double l = hl / (0.5 * n);
    const double r = hr / (0.5 * n);
    const double mid = std::fabs(r + l);
    const double side = std::fabs(r - l);

    double ratio = clampCore(std::max(side, 0.001) * 1.99526 / std::max(mid, 0.001), 0.707, 1.2);
    const double a = stepGainSection(state.lowPass8, ratio, lowPass8);
    const double b = stepGainSection(state.lowPass4, ratio, lowPass4);
    const double g = stepGainSection(state.lowPass1, mid, lowPass1);
    if (g <= 0.1)
        ratio = state.widthFollower; // near silence: the width measure holds
    state.widthFollower += 4.17e-05 * (ratio - state.widthFollower);
    const double c = stepGainSection(state.lowPass4Second, std::max(b, state.widthFollower), lowPass4);
    return clampCore(std::max(a, c), 0.794328, 1.0);
}

// Level of one half-wave above a small floor; it moves only on clear rises.
void followHalfWave(double& follower, double u)
{
    double v = std::max(std::fabs(u) - 0.01, 0.0);
    if (std::max(v - follower, 0.0) <= 0.0001)
        v = 0.0;
    follower += 0.0003 * (std::max(v, 1e-05) - follower);
}

// The reduction's input: the staged pair high-passed, K-weighted, tilted and peaked.
void weightReductionInput(LevellerState& state, const double (&stagedWithStartUp)[2], double (&q)[2])
{
    double h[2] = { 0.6 * stagedWithStartUp[0], 0.6 * stagedWithStartUp[1] };
    stepStereoGainSection(state.highPass5, h, highPass5);
    const StereoSample k = stepKWeightingFilter(state.kWeighting, h[0], h[1], 48000.0);
    const double kw[2] = { k.left, k.right };

    for (int c = 0; c < 2; ++c)
    {
        const double s = stepOnePoleLowPass(state.lowPass60[c], kw[c], lowPass60);
        q[c] = 0.87 * s + (state.previousKWeighted[c] - s);
        state.previousKWeighted[c] = kw[c]; // read again only on the next sample
    }

    stepParametricEq(state.peakingFilter, q[0], q[1], peakingCentre, peakingGainDb, peakingBandwidth);
}

double followReduction(LevellerState& state, const double (&q)[2])
{
    double level[2];
    for (int c = 0; c < 2; ++c)
    {
        followHalfWave(state.positiveFollower[c], std::max(q[c], 0.0));
        followHalfWave(state.negativeFollower[c], std::min(q[c], 0.0));
        const double asym = stepOnePoleLowPass(state.asymmetryLowPass[c],
                                               state.positiveFollower[c] - state.negativeFollower[c], lowPass3);
        level[c] = std::fabs((std::fabs(asym) + 1.0) * q[c] * 5.888);
    }

    state.loudFollower += 0.00048 * (std::max(level[0], level[1]) - state.loudFollower);

    double& slow = state.loudSlowFollower;
    double x = std::max(state.loudFollower * 20.0 * 0.316228, 0.0);
    const double delta = std::max(x - slow, 0.0);
    const double slowRate = delta > 0.0001 ? 0.0005952 : 2.778e-06;
    if (delta <= 0.000101)
        x = 0.0;
    slow += (x - slow) * slowRate;
    const double t = std::max(slow, 0.00199526);

    double& e = state.excessFollower;
    e += 0.0001 * (std::max(level[1] - 1.5, 0.0) + std::max(level[0] - 1.5, 0.0) - e);

    double& r = state.reductionTracker;
    double a;
    if (state.loudFollower * 20.0 > t)
    {
        r += 4e-05 * (e - r);
        a = r;
    }
    else
    {
        r += 4e-05 * (0.955 * r - r);
        a = state.reductionSlow;
    }
    state.reductionSlow += 1.5e-05 * (a - state.reductionSlow);

    return std::max(0.5 * std::max(std::max(0.89 * e, r), state.reductionSlow) - 0.16, 1e-10);
}
} // namespace

void initialiseLeveller(LevellerState& state)
{
    state.normFollower = 0.0;
    state.widthFollower = 0.0;
    setupKWeightingFilter(state.kWeighting, 48000.0);
    setupParametricEq(state.peakingFilter, peakingCentre, peakingGainDb, peakingBandwidth);
    for (int c = 0; c < 2; ++c)
        state.positiveFollower[c] = state.negativeFollower[c] = 0.0;
    state.loudFollower = 0.0;
    state.loudSlowFollower = 0.0;
    state.excessFollower = 0.0;
    state.reductionTracker = 0.0;
    state.reductionSlow = 0.0;
}

LevellerOutput stepLeveler(LevellerState& state, const double (&staged)[2], const double (&stagedWithStartUp)[2])
{
    LevellerOutput out {};
    stepLevelerBlock(state, &staged, &stagedWithStartUp, 1, &out);
    return out;
}

void stepLevelerBlock(LevellerState& state, const double (*staged)[2], const double (*stagedWithStartUp)[2], int count,
                      LevellerOutput* out)
{
    // The stereo weight and the reduction share no state and neither reads the other.
    for (int i = 0; i < count; ++i)
        out[i].stereoWeight = stepStereoWeight(state, staged[i]);
    constexpr int chunkLength = 64;
    for (int start = 0; start < count; start += chunkLength)
    {
        const int length = std::min(chunkLength, count - start);
        double q[chunkLength][2];
        for (int i = 0; i < length; ++i)
            weightReductionInput(state, stagedWithStartUp[start + i], q[i]);
        for (int i = 0; i < length; ++i)
            out[start + i].levelerReduction = followReduction(state, q[i]);
    }
    for (int i = 0; i < count; ++i)
    {
        out[i].meterValue = stepOnePoleLowPass(state.meterLowPass, out[i].levelerReduction + 1.0, lowPass033);
        out[i].divisor = 1.0 / out[i].stereoWeight - 1.0 + (out[i].levelerReduction + 1.0);
    }
}

} // namespace tarsine
