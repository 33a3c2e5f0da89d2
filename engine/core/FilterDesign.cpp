/*
 * Designs the crossover's low and high branch pairs as four sections per branch, from bilinear
 * Butterworth prototypes that even orders apply twice. prepareCrossoverDesign sorts and limits the
 * three tunable frequencies and gives each its slope as an order. designCrossoverStages then
 * designs stages 1, 0 and 2, records which sections stayed identity and packs the sections.
 * designCrossoverBands and resetCrossoverStates first clear the designs or the filter states, then
 * take the same design path.
 */
#include "engine/core/FilterDesign.h"

#include "engine/core/Crossover.h"

#include <cmath>
#include <initializer_list>

namespace tarsine
{

namespace
{
void setIdentity(double (&numerator)[3], double (&denominator)[3])
{
    numerator[0] = 1.0;
    numerator[1] = 0.0;
    numerator[2] = 0.0;
    denominator[0] = 1.0;
    denominator[1] = 0.0;
    denominator[2] = 0.0;
}

void setSection(double (&section)[3], double v0, double v1, double v2)
{
    section[0] = v0;
    section[1] = v1;
    section[2] = v2;
}

// Uses exact comparison, so only sections the design left as setIdentity wrote them count as
// identity; it must run after the design it reads.
void markIdentity(CrossoverFilter& crossover, int stage)
{
    const SlopeFilterDesign& d = crossover.stages[stage];
    for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
    {
        const auto isIdentity = [](const double (&b)[3], const double (&a)[3]) {
            return b[0] == 1.0 && b[1] == 0.0 && b[2] == 0.0 && a[0] == 1.0 && a[1] == 0.0 && a[2] == 0.0;
        };
        crossover.identity[stage][0][i] = isIdentity(d.lowNumerators[i], d.lowDenominators[i]);
        crossover.identity[stage][1][i] = isIdentity(d.highNumerators[i], d.highDenominators[i]);
    }
}

void designStage(CrossoverFilter& crossover, int stage)
{
    designSlopeFilter(crossover.stages[stage], crossover.sortedFrequencies[stage], crossover.orders[stage],
                      crossover.sampleRate);
    markIdentity(crossover, stage);
}
} // namespace

void designSlopeFilter(SlopeFilterDesign& design, double frequency, double order, double sampleRate)
{
    constexpr double pi = 3.141592653589793;

    // Each section starts as identity, so slots the order does not use pass the signal unchanged;
    // order 4, for example, fills only slots 0 and 2.
    for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
    {
        setIdentity(design.lowNumerators[i], design.lowDenominators[i]);
        setIdentity(design.highNumerators[i], design.highDenominators[i]);
    }

    // Frequencies at or above Nyquist are pulled 1 Hz below it to keep tan finite; k is the
    // prewarped constant, about 0.0787 for 1200 Hz at 48 kHz.
    const double f = frequency >= sampleRate / 2.0 ? sampleRate / 2.0 - 1.0 : frequency;
    const double k = std::tan(pi * f / sampleRate);

    design.polarity = (order == 2.0 || order == 6.0) ? -1.0 : 1.0;

    // An even order is a Butterworth of half that order applied twice, an odd one a Butterworth of
    // the full order: order 4 gives 2, order 3 gives 3.
    const bool even = std::fmod(order, 2.0) == 0.0;
    const int butterworthOrder = static_cast<int>(even ? order / 2.0 : order);

    double lowB[SlopeFilterDesign::numSections][3] {};
    double highB[SlopeFilterDesign::numSections][3] {};
    double den[SlopeFilterDesign::numSections][3] {};
    int count = 0;

    if (butterworthOrder % 2 == 1)
    {
        const double g = 1.0 + k;
        setSection(lowB[count], k / g, k / g, 0.0);
        setSection(highB[count], 1.0 / g, -1.0 / g, 0.0);
        setSection(den[count], 1.0, (k - 1.0) / (k + 1.0), 0.0);
        ++count;
    }
    // Each pole pair gives one biquad with alpha = 2 sin((2j-1)π/(2N)); N = 2 gives √2 ≈ 1.414.
    // Both branches share the denominator.
    for (int j = 1; j <= butterworthOrder / 2 && count < SlopeFilterDesign::numSections; ++j)
    {
        const double alpha = 2.0 * std::sin((2.0 * j - 1.0) * pi / (2.0 * butterworthOrder));
        const double d = 1.0 + alpha * k + k * k;
        setSection(lowB[count], k * k / d, 2.0 * k * k / d, k * k / d);
        setSection(highB[count], 1.0 / d, -2.0 / d, 1.0 / d);
        setSection(den[count], 1.0, 2.0 * (k * k - 1.0) / d, (1.0 - alpha * k + k * k) / d);
        ++count;
    }

    const auto place = [&](int target, int source) {
        for (int i = 0; i < 3; ++i)
        {
            design.lowNumerators[target][i] = lowB[source][i];
            design.highNumerators[target][i] = highB[source][i];
            design.lowDenominators[target][i] = den[source][i];
            design.highDenominators[target][i] = den[source][i];
        }
    };
    for (int i = 0; i < count; ++i)
        place(i, i);
    // The second copy from slot 2 squares each branch; order 6 (first-order plus one biquad) fills
    // slots 0 to 3.
    if (even)
        for (int i = 0; i < count && 2 + i < SlopeFilterDesign::numSections; ++i)
            place(2 + i, i);
}

void sortThreeWithIndex(const double (&values)[3], double (&sorted)[3], int (&origin)[3])
{
    for (int i = 0; i < 3; ++i)
    {
        sorted[i] = values[i];
        origin[i] = i + 1;
    }

    // NaN sorts after every number; equal values keep their order (stable insertion sort).
    const auto before = [](double a, double b) { return ! std::isnan(a) && (std::isnan(b) || a < b); };
    // The origin moves with its value: {500, 100, 2000} sorts to {100, 500, 2000} with origin {2,
    // 1, 3}.
    for (int i = 1; i < 3; ++i)
        for (int j = i; j > 0 && before(sorted[j], sorted[j - 1]); --j)
        {
            const double v = sorted[j];
            sorted[j] = sorted[j - 1];
            sorted[j - 1] = v;
            const int o = origin[j];
            origin[j] = origin[j - 1];
            origin[j - 1] = o;
        }
}

void designCrossoverStages(CrossoverFilter& crossover)
{
    // Packing reads all three designs, so it comes last.
    designStage(crossover, 1);
    designStage(crossover, 0);
    designStage(crossover, 2);
    packCrossoverSections(crossover);
}

void designCrossoverBands(CrossoverFilter& crossover)
{
    for (int stage = 0; stage < 3; ++stage)
    {
        SlopeFilterDesign& d = crossover.stages[stage];
        for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
        {
            setIdentity(d.lowNumerators[i], d.lowDenominators[i]);
            setIdentity(d.highNumerators[i], d.highDenominators[i]);
        }
        d.polarity = 0.0;
    }
    designCrossoverStages(crossover);
}

void resetCrossoverStates(CrossoverFilter& crossover)
{
    for (SectionCascadeState* cascade : { &crossover.lp880, &crossover.hp880, &crossover.lp120, &crossover.hp120,
                                          &crossover.lp5500, &crossover.hp5500, &crossover.ap5500Low,
                                          &crossover.ap5500High, &crossover.ap120Low, &crossover.ap120High })
        *cascade = {};
    designCrossoverStages(crossover);
}

void prepareCrossoverDesign(CrossoverFilter& crossover)
{
    const double fs = crossover.sampleRate;
    int origin[3];
    sortThreeWithIndex(crossover.frequencies, crossover.sortedFrequencies, origin);
    for (int i = 0; i < 3; ++i)
    {
        double& f = crossover.sortedFrequencies[i];
        // 0 Hz becomes 1 Hz, so no stage is designed with k = 0.
        if (f >= fs / 2.0)
            f = fs / 2.0 - 1.0;
        else if (f == 0.0)
            f = 1.0;
        // Each sorted frequency takes the slope of the tunable it came from, through its 1-based
        // origin.
        crossover.orders[i] = 6.0 * crossover.slopes[origin[i] - 1] / 6.0;
    }
    designCrossoverStages(crossover);
}

} // namespace tarsine
