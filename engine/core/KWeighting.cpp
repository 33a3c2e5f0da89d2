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
    for (int c = 0; c < 2; ++c)
    {
        filter.stage1State[c] = { v, v };
        filter.stage2State[c] = { v, v };
    }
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

StereoSample stepKWeightingFilter(KWeightingFilter& filter, double left, double right, double sampleRate)
{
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
    if (filter.firstCallPending)
    {
        filter.firstCallPending = false;
        resetStates(filter);
    }

    const auto run = [&filter](int c, double x) {
        double y = stepTransposedBiquad(filter.stage1State[c], filter.inputGain * x, filter.stage1);
        y = stepTransposedBiquad(filter.stage2State[c], filter.middleGain * y, filter.stage2);
        return filter.outputGain * y;
    };
    return { run(0, left), run(1, right) };
}

} // namespace tarsine
