#include "offline_host/LoudnessMeasurement.h"
#include "offline_host/WavFiles.h"

#include "OfflineHostRun.h"

#include <cmath>
#include <limits>

// Samples near the largest float are finite, but the meter's oversampling adds them up past what
// a float holds: its true peak comes out infinite. That is no silence ("-inf"): it is shown as
// "over", and a warning gives the sample peak and why.
using namespace offlinehostrun;

namespace
{
constexpr int rate = 48000;

// One second of quiet noise with the two given samples at frames 1000 and 1001 of the left channel.
juce::AudioBuffer<float> noiseWith (float first, float second)
{
    juce::AudioBuffer<float> audio (2, rate);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rate; ++i)
            audio.setSample (ch, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
    audio.setSample (0, 1000, first);
    audio.setSample (0, 1001, second);
    return audio;
}
} // namespace

TEST (HugeSamples, ATruePeakTheOversamplingCannotHoldIsOverWithTheSamplePeak)
{
    const struct
    {
        const char* name;
        float first, second;
        bool over;
    } cases[] = {
        { "two opposite, side by side", -3.4e38f, 3.4e38f, true },
        { "two alike, side by side", 3.4e38f, 3.4e38f, true },
        { "the largest float once", std::numeric_limits<float>::max(), 0.1f, false },
        { "ordinary", 0.5f, -0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto figures = offlinehost::measureLoudness (noiseWith (c.first, c.second), rate);
        EXPECT_EQ (figures.truePeakOverflowed, c.over);
        EXPECT_TRUE (std::isfinite (figures.integratedLufs)) << figures.integratedLufs;
        const auto samplePeak = 20.0 * std::log10 (std::max (std::abs (c.first), std::abs (c.second)));
        EXPECT_NEAR (figures.samplePeakDbfs, samplePeak, 0.01);
        if (c.over)
        {
            EXPECT_EQ (figures.truePeakDbtp, HUGE_VAL);
        }
        else
        {
            EXPECT_GE (figures.truePeakDbtp, samplePeak - 0.01);
        }
    }
}

TEST (HugeSamples, MeasureShowsOverAndSaysWhy)
{
    Folder folder;
    juce::String error;
    ASSERT_TRUE (offlinehost::writeFloatWavFile ((folder / "big.wav").getFullPathName(), noiseWith (-3.4e38f, 3.4e38f), rate, error))
        << error;

    const auto run = runMeasure (folder.folder, folder / "big.wav");
    EXPECT_EQ (run.exitCode, 0u) << run.err;
    const auto rows = juce::StringArray::fromLines (run.out);
    ASSERT_GE (rows.size(), 2);
    EXPECT_TRUE (rows[1].matchesWildcard ("file      7??.? LUFS      over", false)) << rows[1];
    EXPECT_EQ (run.err, "warning: " + (folder / "big.wav").getFullPathName()
                            + ": the true peak is shown as \"over\": samples this large (a sample peak of 770.6 dBFS)"
                              " overflow the oversampling that finds it\n");
}

// The same for the render's output: a plug-in that outputs the largest floats.
TEST (HugeSamples, TheRenderSummaryShowsOverForTheOutput)
{
    Folder folder;
    juce::String error;
    ASSERT_TRUE (offlinehost::writeFloatWavFile ((folder / "in.wav").getFullPathName(), noiseWith (0.1f, 0.1f), rate, error))
        << error;

    const auto run = runShell (folder.folder, "cd \"${0%/*}\" || exit 99\nexec \"$@\" 2>\"$0\"",
                               { TARSINE_OFFLINE_HOST, TARSINE_BAD_SAMPLE_PLUGIN_PATH, "in.wav", "out.wav", "--quiet",
                                 "--set", "Bad Value=largest", "--set", "Bad Channel=both" });
    EXPECT_EQ (run.exitCode, 0u) << run.err;
    EXPECT_TRUE (run.out.contains ("\noutput    ")) << run.out;
    const auto rows = juce::StringArray::fromLines (run.out);
    for (const auto& row : rows)
    {
        const auto isOutput = row.startsWith ("output    "), isInput = row.startsWith ("input     ");
        EXPECT_TRUE (! isOutput || row.endsWith ("LUFS      over")) << row;
        EXPECT_TRUE (! isInput || row.endsWith (" dBTP")) << row;
    }
    EXPECT_EQ (run.err, "warning: out.wav: the true peak is shown as \"over\": samples this large (a sample peak of 770.6 dBFS)"
                        " overflow the oversampling that finds it\n");
}
