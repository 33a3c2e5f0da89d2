#pragma once

#include "engine/core/Crossover.h"
#include "engine/core/FilterDesign.h"
#include "engine/core/ParametricEq.h"

namespace tarsine
{

// Splits the main signal at 100 Hz into a complementary low/high pair and divides
// the low band by a slow factor that grows while the bass is louder than the rest.
struct SlopeFilter
{
    double sampleRate = 48000.0;
    double frequency = 0.0;
    double slope = 0.0;
    double designFrequency = 0.0;
    double order = 0.0;
    SlopeFilterDesign design {};
    bool identity[2][SlopeFilterDesign::numSections] {}; // [low, high][section]
    SectionCascadeState low;
    SectionCascadeState high;
    bool initialised = false;
    bool tunablesChanged = false;
};

struct BassDividerState
{
    SlopeFilter slopeFilter;
    double lowLevelLowPass[2] {};
    double highLevelLowPass[2] {};
    double highLevelFastLowPass[2] {};
    double ratioLowPass[2] {};
};

// Two peaking cuts (-1 dB at 250 Hz and at 4500 Hz) that shape the signal for AAC.
struct AacEqualiserState
{
    ParametricEq lowCut;
    ParametricEq presenceCut;
};

// Sets the slope filter to 100 Hz, 12 dB per octave, designs it and clears its states.
void setupSlopeFilter(SlopeFilter& filter);

// Designs the peaking filters and clears their states.
void setupAacEqualiser(AacEqualiserState& state);

void stepBassDivider(BassDividerState& state, double& left, double& right);

// The cuts replace the pair only for AAC; the pair is then raised by 1.1 for every codec.
void stepAacEqualiser(AacEqualiserState& state, double codec, double& left, double& right);

// stepBassDivider then stepAacEqualiser on each of count (at most 64) pairs in place, in order.
void stepBassDividerAacBlock(BassDividerState& divider, AacEqualiserState& equaliser, double codec, double (*x)[2],
                             int count);

} // namespace tarsine
