/*
 * Checks the loudness meter end to end at 48 kHz: momentary and short-term readings of sine tones
 * against expected LUFS values, silence reading minus infinity, and the steps at which readings
 * first become finite and then change. makeMeter builds a fresh meter for every case and sets the
 * sample rate before setupLoudnessMeter is called, so no filter or window state carries over
 * between cases.
 */
#include "CoreTestSupport.h"

#include "engine/core/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tarsine;

namespace
{
std::unique_ptr<LoudnessMeter> makeMeter()
{
    auto meter = std::make_unique<LoudnessMeter>();
    meter->sampleRate = 48000.0;
    setupLoudnessMeter(*meter);
    return meter;
}

struct ToneCase
{
    const char* name;
    double leftAmplitude;
    double rightAmplitude;
    double expectedLufs;
};

TEST(LoudnessMeter, FullScale997HzSineReadsZeroLufsAndOneChannelMinus301)
{
    // The K-weighting lifts 997 Hz by 0.691 dB and the meter's offset takes it
    // off again, so a full-scale sine on both channels reads 0 LUFS to within
    // the 400 ms window's partial cycle (about 0.0004 LU).
    const double halfPower = 10.0 * std::log10(0.5);
    // One channel alone carries half the summed power, so it reads 10·log10(0.5) ≈ -3.01 dB below
    // both channels; an amplitude of 0.1 scales the power by 0.01, which is -20 dB.
    const ToneCase cases[] = {
        { "both channels", 1.0, 1.0, 0.0 },
        { "left only", 1.0, 0.0, halfPower },
        { "both at -20 dB", 0.1, 0.1, -20.0 },
        { "left only at -20 dB", 0.1, 0.0, halfPower - 20.0 },
    };
    for (const ToneCase& c : cases)
    {
        auto meter = makeMeter();
        LoudnessReading reading {};
        // Four seconds (192000 steps) is longer than the 144000 steps the short-term reading needs
        // before it is first finite, so both windows are full of tone at the end.
        for (long n = 0; n < 4 * 48000; ++n)
        {
            const double x = coretest::sine(997.0, n);
            reading = stepLoudnessMeter(*meter, c.leftAmplitude * x, c.rightAmplitude * x);
        }
        EXPECT_NEAR(reading.momentary, c.expectedLufs, 0.0005) << c.name;
        EXPECT_NEAR(reading.shortTerm, c.expectedLufs, 0.0005) << c.name;
    }
}

TEST(LoudnessMeter, SilenceStaysMinusInfinity)
{
    auto meter = makeMeter();
    LoudnessReading reading {};
    // 150000 steps runs past step 144000, so both windows have been filled with zeros before the
    // readings are checked.
    for (long n = 0; n < 150000; ++n)
        reading = stepLoudnessMeter(*meter, 0.0, 0.0);
    EXPECT_TRUE(std::isinf(reading.momentary) && reading.momentary < 0.0);
    EXPECT_TRUE(std::isinf(reading.shortTerm) && reading.shortTerm < 0.0);
}

TEST(LoudnessMeter, ValuesAppearAfterFullWindowsAndChangeEvery4800Steps)
{
    auto meter = makeMeter();
    long firstMomentary = -1;
    long firstShortTerm = -1;
    double previousMomentary = -INFINITY;
    long lastMomentaryChange = -1;
    bool changesOnGrid = true;

    // Counting from 1 makes step the number of samples fed: 19200 is 0.4 s, 144000 is 3 s and 4800
    // is 0.1 s at 48 kHz.
    for (long step = 1; step <= 150000; ++step)
    {
        // A level that keeps changing, so every window end gives a new value.
        const double amplitude = 0.1 + 0.8 * static_cast<double>(step) / 150000.0;
        const LoudnessReading r = stepLoudnessMeter(*meter, amplitude * coretest::sine(440.0, step), 0.0);
        if (firstMomentary < 0 && std::isfinite(r.momentary))
            firstMomentary = step;
        if (firstShortTerm < 0 && std::isfinite(r.shortTerm))
            firstShortTerm = step;
        if (std::isfinite(r.momentary) && r.momentary != previousMomentary)
        {
            // The first finite value has no earlier change to measure from, which the check on
            // lastMomentaryChange > 0 skips.
            if (lastMomentaryChange > 0 && step - lastMomentaryChange != 4800)
                changesOnGrid = false;
            lastMomentaryChange = step;
            previousMomentary = r.momentary;
        }
    }
    EXPECT_EQ(firstMomentary, 19200);
    EXPECT_EQ(firstShortTerm, 144000);
    EXPECT_TRUE(changesOnGrid);
}
} // namespace
