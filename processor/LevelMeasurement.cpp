#include "processor/LevelMeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

    // The square is formed in float, as the meter always has; only a sample beyond about 1.8e19,
    // whose float square overflows, is squared in double, where every float's square is finite.
    for (int i = 0; i < numSamples; ++i)
    {
        const float square = data[i] * data[i];
        sum += std::isinf (square) ? (double) data[i] * (double) data[i] : (double) square;
    }

    // The root of the mean exceeds the largest float, if at all, only by rounding, which must not
    // make the level infinite.
    return toFlooredDb ((float) std::min (std::sqrt (sum / (double) numSamples), (double) std::numeric_limits<float>::max()));
}

void applyLevelBallistics (juce::SmoothedValue<float>& displayed, float levelDb)
{
    if (displayed.getCurrentValue() > levelDb)
        displayed.setTargetValue (levelDb);
    else
        displayed.setCurrentAndTargetValue (levelDb);
}
