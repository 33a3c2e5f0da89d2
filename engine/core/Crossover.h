#pragma once

#include "engine/core/FilterDesign.h"
#include "engine/core/KWeighting.h"

#include <cmath>

namespace tarsine
{

// State pair of one section for both channels (transposed direct form II).
struct StereoSectionState
{
    double s1[2] {};
    double s2[2] {};
};

// A second-order section's coefficients divided by a0, when a0 is a usable value other than 1.
struct NormalisedSection
{
    double b0, b1, b2, a1, a2;
};

inline NormalisedSection normaliseSection(const double (&b)[3], const double (&a)[3])
{
    NormalisedSection n { b[0], b[1], b[2], a[1], a[2] };
    const double a0 = a[0];
    if (std::isfinite(a0) && a0 != 0.0 && a0 != 1.0)
    {
        n.b0 /= a0;
        n.b1 /= a0;
        n.b2 /= a0;
        n.a1 /= a0;
        n.a2 /= a0;
    }
    return n;
}

// Stereo second-order section: numerator b, denominator a (normalised as above).
// Inline: it runs a dozen times per sample.
inline StereoSample stepBiquadSection(const double (&b)[3], const double (&a)[3], StereoSample x, StereoSectionState& state)
{
    const auto [b0, b1, b2, a1, a2] = normaliseSection(b, a);

    const double in[2] = { x.left, x.right };
    double out[2];
    for (int c = 0; c < 2; ++c)
    {
        const double y = b0 * in[c] + state.s1[c];
        state.s1[c] = b1 * in[c] + state.s2[c] - a1 * y;
        state.s2[c] = b2 * in[c] - a2 * y;
        out[c] = y;
    }
    return { out[0], out[1] };
}

// A cascade of four sections with its states; identity sections are skipped.
struct SectionCascadeState
{
    StereoSectionState sections[SlopeFilterDesign::numSections];
};

// The non-identity sections of one branch, in order, with their coefficients already
// divided by a0 as the section step would divide them, and the index of each one's
// state in its cascade (skipped sections keep their untouched states).
struct PackedSectionCascade
{
    struct Section
    {
        double b0, b1, b2, a1, a2;
        int state;
    };
    Section sections[SlopeFilterDesign::numSections] {};
    int count = 0;
};

struct CrossoverBands
{
    StereoSample low;
    StereoSample mid;
    StereoSample pres;
    StereoSample high;
};

// Four-band crossover: 120, 880 and 5500 Hz, 12 dB per octave Linkwitz-Riley
// pairs, each branch phase-compensated so that the bands sum to an all-pass.
struct CrossoverFilter
{
    // Tunables.
    double frequencies[3] {};
    double slopes[3] {};
    double sampleRate = 0.0;

    // Design record.
    double sortedFrequencies[3] {};
    double orders[3] {};
    bool redesignPending = false;
    bool initialised = false;

    SlopeFilterDesign stages[3] {};
    bool identity[3][2][SlopeFilterDesign::numSections] {}; // [stage][low, high][section]
    PackedSectionCascade packed[3][2] {};                     // [stage][low, high], made with each design

    // Band filters and the separate all-pass copies.
    SectionCascadeState lp880, hp880, lp120, hp120, lp5500, hp5500;
    SectionCascadeState ap5500Low, ap5500High, ap120Low, ap120High;
};

// Packs the designed stages' active sections; runs after every design.
void packCrossoverSections(CrossoverFilter& crossover);

// Sets the fixed tunables, designs the stages and clears the states.
void setupCrossover(CrossoverFilter& crossover);

// Stores new tunables; marks a redesign when one differs.
void setCrossoverTunables(CrossoverFilter& crossover, const double (&frequencies)[3], const double (&slopes)[3]);

// The chain's tunables, set before every step: 120, 880, 5500 Hz at 12 dB per octave.
void setFixedCrossoverTunables(CrossoverFilter& crossover);

CrossoverBands stepCrossover(CrossoverFilter& crossover, StereoSample x);

// stepCrossover on each of count (at most 64) samples in order.
void stepCrossoverBlock(CrossoverFilter& crossover, const StereoSample* x, CrossoverBands* bands, int count);

} // namespace tarsine
