#include "engine/core/Crossover.h"

#include <cmath>

namespace
{
enum Stage
{
    stage120 = 0,
    stage880 = 1,
    stage5500 = 2
};

constexpr double fixedFrequencies[3] = { 120.0 * 1.0, 880.0 * 1.0, 5500.0 * 1.0 };
constexpr double fixedSlopes[3] = { 2.0, 2.0, 2.0 };

StereoSample runCascade(const CrossoverFilter& crossover, int stage, bool high, SectionCascadeState& state,
                        StereoSample x)
{
    const SlopeFilterDesign& d = crossover.stages[stage];
    for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
    {
        if (crossover.identity[stage][high ? 1 : 0][i])
            continue;
        x = high ? stepBiquadSection(d.highNumerators[i], d.highDenominators[i], x, state.sections[i])
                 : stepBiquadSection(d.lowNumerators[i], d.lowDenominators[i], x, state.sections[i]);
    }
    return x;
}

StereoSample scaled(StereoSample x, double g)
{
    return { g * x.left, g * x.right };
}

StereoSample allPass(const CrossoverFilter& crossover, int stage, SectionCascadeState& low,
                     SectionCascadeState& high, StereoSample x)
{
    const StereoSample l = runCascade(crossover, stage, false, low, x);
    const StereoSample h = runCascade(crossover, stage, true, high, x);
    const double polarity = crossover.stages[stage].polarity;
    return { l.left + polarity * h.left, l.right + polarity * h.right };
}
} // namespace

void setupCrossover(CrossoverFilter& crossover)
{
    crossover.sampleRate = 48000.0;
    for (int i = 0; i < 3; ++i)
    {
        crossover.frequencies[i] = fixedFrequencies[i];
        crossover.slopes[i] = fixedSlopes[i];
    }
    crossover.redesignPending = false;

    // Designed here, for the frequencies the chain uses, so that no step ever
    // filters with placeholder sections.
    designCrossoverBands(crossover);
    prepareCrossoverDesign(crossover);
    resetCrossoverStates(crossover);
    crossover.initialised = true;
}

void setCrossoverTunables(CrossoverFilter& crossover, const double (&frequencies)[3], const double (&slopes)[3])
{
    for (int i = 0; i < 3; ++i)
    {
        if (! (frequencies[i] == crossover.frequencies[i]))
        {
            crossover.frequencies[i] = frequencies[i];
            if (crossover.initialised)
                crossover.redesignPending = true;
        }
        const double slope = slopes[i] == 0.0 ? 1.0 : slopes[i];
        if (! (slope == crossover.slopes[i]))
        {
            crossover.slopes[i] = slope;
            if (crossover.initialised)
                crossover.redesignPending = true;
        }
    }
}

CrossoverBands stepCrossover(CrossoverFilter& crossover, StereoSample x)
{
    if (crossover.redesignPending)
    {
        crossover.redesignPending = false;
        prepareCrossoverDesign(crossover);
    }

    const StereoSample a = allPass(crossover, stage5500, crossover.ap5500Low, crossover.ap5500High,
                                   runCascade(crossover, stage880, false, crossover.lp880, x));
    const StereoSample b = allPass(crossover, stage120, crossover.ap120Low, crossover.ap120High,
                                   scaled(runCascade(crossover, stage880, true, crossover.hp880, x),
                                          crossover.stages[stage880].polarity));

    CrossoverBands bands;
    bands.low = runCascade(crossover, stage120, false, crossover.lp120, a);
    bands.mid = scaled(runCascade(crossover, stage120, true, crossover.hp120, a), crossover.stages[stage120].polarity);
    bands.pres = runCascade(crossover, stage5500, false, crossover.lp5500, b);
    bands.high = scaled(runCascade(crossover, stage5500, true, crossover.hp5500, b), crossover.stages[stage5500].polarity);
    return bands;
}

void setFixedCrossoverTunables(CrossoverFilter& crossover)
{
    setCrossoverTunables(crossover, fixedFrequencies, fixedSlopes);
}
