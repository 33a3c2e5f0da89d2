#include "processor/LevelMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// The meters' levels of windows holding samples far beyond full scale: the square of a sample above
// about 1.8e19 overflows a float, and must neither make the RMS level infinite nor change the level
// of ordinary samples.
TEST (LevelMeasurement, SamplesOfAnyFiniteSizeGiveFiniteLevels)
{
    constexpr float largest = std::numeric_limits<float>::max();
    const auto db = [] (double magnitude) { return (float) (20.0 * std::log10 (magnitude)); };

    struct Case
    {
        const char* name;
        int length;
        std::function<float (int)> sample;
        float peakDb, rmsDb;
    };
    const Case cases[] = {
        { "0.5 throughout", 100, [] (int) { return 0.5f; }, db (0.5), db (0.5) },
        { "FLT_MAX throughout", 100, [] (int) { return largest; }, db (largest), db (largest) },
        { "an RMS window of -FLT_MAX", 14400, [] (int) { return -largest; }, db (largest), db (largest) },
        { "+-2e38 alternating", 100, [] (int i) { return i % 2 == 0 ? 2.0e38f : -2.0e38f; }, db (2.0e38), db (2.0e38) },
        { "one 1e20 among 99 zeros", 100, [] (int i) { return i == 40 ? 1.0e20f : 0.0f; }, db (1.0e20), db (1.0e19) },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> window (2, c.length);
        window.clear();

        for (int i = 0; i < c.length; ++i)
            window.setSample (1, i, c.sample (i));

        const float peak = measurePeakDb (window, 1, c.length);
        const float rms = measureRmsDb (window, 1, c.length);
        EXPECT_NEAR (peak, c.peakDb, 1.0e-3f) << c.name;
        EXPECT_NEAR (rms, c.rmsDb, 1.0e-3f) << c.name;
    }
}
