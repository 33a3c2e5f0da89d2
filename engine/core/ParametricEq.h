#pragma once

#include "engine/core/FilterPrimitives.h"

namespace tarsine
{

// Second-order peaking filter, stereo, in transposed direct form II. Its three
// tunables are compared on every step and a change redesigns it.
struct ParametricEq
{
    bool initialised = false;
    bool tunablesChanged = false;
    double sampleRate = 48000.0;
    double bandwidth = 0.0;
    double centreFrequency = 0.0;
    double gain = 0.0;
    SectionState states[2];
    double initialValue = 0.0;
    Biquad coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 };
};

// Peaking design: G peak gain in dB, Wo centre and BW bandwidth normalised to the
// Nyquist frequency; the band edges are where the gain is half the peak gain in dB.
// Writes numerator b0, b1, b2 and denominator 1, a1, a2.
void designParametricEq(double gainDb, double centre, double bandwidth, double numerator[3], double denominator[3]);

// The same routine under the name the leveller's peaking filter uses.
inline void designPeakingEq(double gainDb, double centre, double bandwidth, double numerator[3], double denominator[3])
{
    designParametricEq(gainDb, centre, bandwidth, numerator, denominator);
}

// Stores the tunables, designs the filter and sets its states to the initial value,
// so the first step already filters with the final design.
void setupParametricEq(ParametricEq& eq, double centreHz, double gainDb, double bandwidthHz, double sampleRate = 48000.0);

// Stores the tunables and redesigns when one differs from the stored one (the first part
// of each step).
void updateParametricEqTunables(ParametricEq& eq, double centreHz, double gainDb, double bandwidthHz);

// Redesigns when a tunable differs from the stored one, then filters both channels in place.
void stepParametricEq(ParametricEq& eq, double& left, double& right, double centreHz, double gainDb, double bandwidthHz);

} // namespace tarsine
