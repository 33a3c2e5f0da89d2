#include "engine/core/BassDividerAacEqualiser.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
constexpr double dividerFrequency = 100.0;
constexpr double dividerSlope = 2.0;

constexpr OnePole lowPass033 { 2.1597983013842977e-05, 0.9999568040339722 };
constexpr OnePole lowPass2 { 0.00013088256215979698, 0.9997382348756805 };

bool isIdentity(const double (&b)[3], const double (&a)[3])
{
    return b[0] == 1.0 && b[1] == 0.0 && b[2] == 0.0 && a[0] == 1.0 && a[1] == 0.0 && a[2] == 0.0;
}

void designSections(SlopeFilter& filter)
{
    designSlopeFilter(filter.design, filter.designFrequency, filter.order, filter.sampleRate);
    for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
    {
        filter.identity[0][i] = isIdentity(filter.design.lowNumerators[i], filter.design.lowDenominators[i]);
        filter.identity[1][i] = isIdentity(filter.design.highNumerators[i], filter.design.highDenominators[i]);
    }
}

void setTunables(SlopeFilter& filter, double frequency, double slope)
{
    if (slope == 0.0)
        slope = 1.0;
    if (frequency != filter.frequency || slope != filter.slope)
    {
        filter.frequency = frequency;
        filter.slope = slope;
        const double nyquist = filter.sampleRate / 2.0;
        filter.designFrequency = frequency >= nyquist ? nyquist - 1.0 : (frequency == 0.0 ? 1.0 : frequency);
        filter.order = slope;
        if (filter.initialised)
            filter.tunablesChanged = true;
    }
}

// An identity section passes its input unchanged and keeps zero states, so it is skipped.
StereoSample runBranch(SlopeFilter& filter, bool high, StereoSample x)
{
    const auto& numerators = high ? filter.design.highNumerators : filter.design.lowNumerators;
    const auto& denominators = high ? filter.design.highDenominators : filter.design.lowDenominators;
    SectionCascadeState& states = high ? filter.high : filter.low;
    for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
        if (!filter.identity[high ? 1 : 0][i])
            x = stepBiquadSection(numerators[i], denominators[i], x, states.sections[i]);
    return x;
}
} // namespace

void setupSlopeFilter(SlopeFilter& filter)
{
    filter.sampleRate = 48000.0;
    filter.initialised = false;
    setTunables(filter, dividerFrequency, dividerSlope);
    filter.initialised = true;
    filter.tunablesChanged = false;
    designSections(filter);
    filter.low = SectionCascadeState {};
    filter.high = SectionCascadeState {};
}

void setupAacEqualiser(AacEqualiserState& state)
{
    setupParametricEq(state.lowCut, 250.0, -1.0, 100.0);
    setupParametricEq(state.presenceCut, 4500.0, -1.0, 2000.0);
}

void stepBassDivider(BassDividerState& state, double& left, double& right)
{
    SlopeFilter& filter = state.slopeFilter;
    setTunables(filter, dividerFrequency, dividerSlope);
    if (filter.tunablesChanged)
    {
        filter.tunablesChanged = false;
        designSections(filter);
    }

    const StereoSample lo = runBranch(filter, false, { left, right });
    const StereoSample hiRaw = runBranch(filter, true, { left, right });
    const double polarity = filter.design.polarity;

    const double lows[2] = { lo.left, lo.right };
    const double highs[2] = { polarity * hiRaw.left, polarity * hiRaw.right };
    double out[2];
    for (int c = 0; c < 2; ++c)
    {
        const double v = std::max(std::fabs(lows[c]), 1e-5);
        const double lowLevel = std::max(0.7 * v, stepOnePoleLowPass(state.lowLevelLowPass[c], v, lowPass033));
        const double u = std::max(std::fabs(highs[c]), 0.1);
        const double highLevel = std::max(stepOnePoleLowPass(state.highLevelLowPass[c], u, lowPass033),
                                          stepOnePoleLowPass(state.highLevelFastLowPass[c], u, lowPass2));
        const double excess = std::max(lowLevel - highLevel, 0.0);
        const double ratio = stepOnePoleLowPass(state.ratioLowPass[c], 1.0 + excess, lowPass033);
        out[c] = 0.5 * (lows[c] / ratio + highs[c]);
    }
    left = out[0];
    right = out[1];
}

void stepAacEqualiser(AacEqualiserState& state, double codec, double& left, double& right)
{
    double l = left;
    double r = right;
    stepParametricEq(state.lowCut, l, r, 250.0, -1.0, 100.0);
    stepParametricEq(state.presenceCut, l, r, 4500.0, -1.0, 2000.0);
    if (std::trunc(codec) == 1.0)
    {
        left = l;
        right = r;
    }
    left *= 1.1;
    right *= 1.1;
}

} // namespace tarsine
