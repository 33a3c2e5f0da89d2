#include "offline_host/DemoProgramme.h"
#include "offline_host/LoudnessMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace offlinehost;

namespace
{
juce::AudioBuffer<float> stereoSine (double sampleRate, double seconds, double frequency, double peakDb)
{
    juce::AudioBuffer<float> audio (2, (int) (sampleRate * seconds));
    const auto amplitude = std::pow (10.0, peakDb / 20.0);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto value = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        audio.setSample (0, i, value);
        audio.setSample (1, i, value);
    }
    return audio;
}

double windowRmsDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    const auto rms = std::max (audio.getRMSLevel (0, start, length), audio.getRMSLevel (1, start, length));
    return rms > 0.0f ? 20.0 * std::log10 (rms) : -200.0;
}
} // namespace

// A 1 kHz sine at -23 dBFS in both channels of a stereo file reads -23 LUFS; the measurement must
// hold across the slices it feeds to the meter and at other rates.
TEST (OfflineHostMeasurement, StereoSineAtMinus23ReadsMinus23LufsAndItsPeak)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto figures = measureLoudness (stereoSine (rate, 10.0, 1000.0, -23.0), rate);
        EXPECT_NEAR (figures.integratedLufs, -23.0, 0.1) << rate;
        EXPECT_NEAR (figures.truePeakDbtp, -23.0, 0.1) << rate;
    }
}

TEST (OfflineHostMeasurement, SilenceHasNoLoudnessAndNoPeak)
{
    juce::AudioBuffer<float> silence (2, 48000 * 3);
    silence.clear();
    const auto figures = measureLoudness (silence, 48000.0);
    EXPECT_FALSE (std::isfinite (figures.integratedLufs));
    EXPECT_FALSE (std::isfinite (figures.truePeakDbtp));
    EXPECT_EQ (formatDecibels (figures.integratedLufs, "LUFS"), "-inf LUFS");
}

// The demo has the length asked for, stays below full scale, and holds both pauses and loud passages.
TEST (OfflineHostMeasurement, DemoProgrammeHasPausesLoudPassagesAndNoClipping)
{
    constexpr double rate = 48000.0;
    const auto demo = generateDemoProgramme (rate, 30.0);
    ASSERT_EQ (demo.getNumChannels(), 2);
    ASSERT_EQ (demo.getNumSamples(), (int) (30.0 * rate));
    EXPECT_LT (demo.getMagnitude (0, demo.getNumSamples()), 1.0f);

    const auto window = (int) (0.4 * rate);
    double quietest = 0.0, loudest = -200.0;
    for (int start = 0; start + window <= demo.getNumSamples(); start += window / 2)
    {
        const auto level = windowRmsDb (demo, start, window);
        quietest = std::min (quietest, level);
        loudest = std::max (loudest, level);
    }
    EXPECT_LT (quietest, -60.0);
    EXPECT_GT (loudest, -20.0);

    const auto figures = measureLoudness (demo, rate);
    EXPECT_GT (figures.integratedLufs, -35.0);
    EXPECT_LT (figures.integratedLufs, -15.0);
}

// The host measures the output while it is being rendered: a buffer filled block by block
// (uneven blocks, the meter's thread running alongside) must read exactly what measuring the
// finished buffer reads, and finishing measures everything that was made ready.
TEST (OfflineHostMeasurement, MeasuringWhileTheBufferFillsReadsTheSameAsMeasuringItAfterwards)
{
    constexpr double rate = 48000.0;
    const auto demo = generateDemoProgramme (rate, 20.0);
    const auto whole = measureLoudness (demo, rate);

    juce::AudioBuffer<float> filling (demo.getNumChannels(), demo.getNumSamples());
    filling.clear();
    BackgroundLoudnessMeter meter (filling, rate);
    const int blockSizes[] = { 480, 4096, 1, 777, 64, 30000 };
    int start = 0;
    for (int b = 0; start < demo.getNumSamples(); ++b)
    {
        const auto count = std::min (blockSizes[b % 6], demo.getNumSamples() - start);
        for (int ch = 0; ch < demo.getNumChannels(); ++ch)
            filling.copyFrom (ch, start, demo, ch, start, count);
        start += count;
        meter.samplesReady (start);
    }
    const auto streamed = meter.finish();
    EXPECT_EQ (streamed.integratedLufs, whole.integratedLufs);
    EXPECT_EQ (streamed.truePeakDbtp, whole.truePeakDbtp);

    // Only the first half made ready: the figures are those of the first half.
    juce::AudioBuffer<float> firstHalf (demo.getNumChannels(), demo.getNumSamples() / 2);
    for (int ch = 0; ch < demo.getNumChannels(); ++ch)
        firstHalf.copyFrom (ch, 0, demo, ch, 0, firstHalf.getNumSamples());
    BackgroundLoudnessMeter halfMeter (demo, rate);
    halfMeter.samplesReady (firstHalf.getNumSamples());
    const auto half = halfMeter.finish();
    const auto expectedHalf = measureLoudness (firstHalf, rate);
    EXPECT_EQ (half.integratedLufs, expectedHalf.integratedLufs);
    EXPECT_EQ (half.truePeakDbtp, expectedHalf.truePeakDbtp);
    EXPECT_NE (half.integratedLufs, whole.integratedLufs);
}
