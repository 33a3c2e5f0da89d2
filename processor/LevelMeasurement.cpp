#include "processor/LevelMeasurement.h"

#include <cmath>

namespace
{
constexpr float floorDb = -100.0f;

float toFlooredDb (float magnitude)
{
    return magnitude > 0.0f ? juce::jmax (20.0f * std::log10 (magnitude), floorDb) : floorDb;
}
} // namespace

float measurePeakDb (const juce::AudioBuffer<float>& samples, int channel, int numSamples)
{
    if (numSamples < 1 || channel < 0 || channel >= samples.getNumChannels())
        return floorDb;

    const auto range = juce::FloatVectorOperations::findMinAndMax (samples.getReadPointer (channel), numSamples);
    return toFlooredDb (juce::jmax (-range.getStart(), range.getEnd()));
}

float measureRmsDb (const juce::AudioBuffer<float>& samples, int channel, int numSamples)
{
    if (numSamples < 1 || channel < 0 || channel >= samples.getNumChannels() || samples.hasBeenCleared())
        return floorDb;

    const float* data = samples.getReadPointer (channel);
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const float square = data[i] * data[i];
        sum += (double) square;
    }

    return toFlooredDb ((float) std::sqrt (sum / (double) numSamples));
}

void applyLevelBallistics (juce::SmoothedValue<float>& displayed, float levelDb)
{
    if (displayed.getCurrentValue() > levelDb)
        displayed.setTargetValue (levelDb);
    else
        displayed.setCurrentAndTargetValue (levelDb);
}
