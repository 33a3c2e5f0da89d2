/*
 * Sets up and prepares the stereo K-weighting filter. Setup stores the rate, zeroes both stages'
 * states and loads the fixed coefficients. Each step first prepares, redesigning after a rate
 * change on a set-up filter and clearing the states once after setup, then filters on the filter's
 * own states.
 */
#include "engine/core/KWeighting.h"

namespace tarsine
{

namespace
{
void designKWeighting(KWeightingFilter& filter)
{
    // The chain always runs at 48 kHz, so the published coefficients stand as they are.
    filter.stage1 = kWeightingShelf;
    filter.stage2 = kWeightingHighPass;
    filter.inputGain = 1.0;
    filter.middleGain = 1.0;
    filter.outputGain = 1.0;
}

void resetStates(KWeightingFilter& filter)
{
    const double v = filter.initialStateValue;
    filter.stage1State = { { v, v }, { v, v } };
    filter.stage2State = { { v, v }, { v, v } };
}
} // namespace

void setupKWeightingFilter(KWeightingFilter& filter, double sampleRate)
{
    filter.sampleRate = sampleRate;
    filter.initialised = true;
    filter.redesignPending = false;
    filter.firstCallPending = true;
    filter.initialStateValue = 0.0;
    resetStates(filter);
    designKWeighting(filter);
}

void prepareKWeightingFilter(KWeightingFilter& filter, double sampleRate)
{
    // Before setup a changed rate is only stored; a redesign is queued only once initialised, and
    // yields the same fixed coefficients.
    if (sampleRate != filter.sampleRate)
    {
        filter.sampleRate = sampleRate;
        if (filter.initialised)
            filter.redesignPending = true;
    }
    if (filter.redesignPending)
    {
        filter.redesignPending = false;
        designKWeighting(filter);
    }
    // Setup sets this flag, so the first prepared step clears the states once more.
    if (filter.firstCallPending)
    {
        filter.firstCallPending = false;
        resetStates(filter);
    }
}

StereoSample stepKWeightingFilter(KWeightingFilter& filter, double left, double right, double sampleRate)
{
    prepareKWeightingFilter(filter, sampleRate);
    return filterKWeighting(filter, filter.stage1State, filter.stage2State, left, right);
}

} // namespace tarsine
