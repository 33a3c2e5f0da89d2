#include "offline_host/WavFiles.h"

#include "OfflineHostRun.h"

#include <cmath>

// A plug-in whose output holds a NaN or an infinite sample has not rendered the programme: the
// render fails, nothing takes the target's place, and the error says where the first bad
// sample is. A test plug-in that passes its input through writes the bad sample where it is told.
using namespace offlinehostrun;

namespace
{
constexpr int rate = 48000;

// One second of a quiet tone; the last block of 512 frames is a partial one of 384.
void writeTone (const juce::File& file, int channels)
{
    juce::AudioBuffer<float> audio (channels, rate);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < rate; ++i)
            audio.setSample (ch, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
    juce::String error;
    ASSERT_TRUE (offlinehost::writeFloatWavFile (file.getFullPathName(), audio, rate, error)) << error;
}

// The host renders in.wav to the output through the test plug-in, set by the assignments given.
HostRun renderThroughBadPlugin (const Folder& folder, const char* output, const juce::StringArray& settings)
{
    juce::StringArray command { TARSINE_OFFLINE_HOST, TARSINE_BAD_SAMPLE_PLUGIN_PATH, "in.wav", output, "--quiet" };
    for (const auto& setting : settings)
        command.addArray ({ "--set", setting });
    return runShell (folder.folder, "cd \"${0%/*}\" || exit 99\nexec \"$@\" 2>\"$0\"", command);
}
} // namespace

// NaN, either infinity, on either channel or both, at the first and the last frame (which is in a
// partial block) and in between, from a mono file as from a stereo one: the earlier file stays
// byte for byte, no temporary file is left, nothing is printed as if the render had succeeded, and
// the error gives the time and the channel of the first bad sample.
TEST (OfflineHostBadOutput, AnOutputWithANonFiniteSampleTakesNoTargetsPlace)
{
    const struct
    {
        int fileChannels;
        const char* frame;
        const char* channel;
        const char* value;
        const char* where; // as the error gives it
    } cases[] = {
        { 2, "1000", "left", "NaN", "NaN at 0.021 s (frame 1000), left channel" },
        { 2, "1000", "right", "+inf", "+inf at 0.021 s (frame 1000), right channel" },
        { 2, "0", "both", "-inf", "-inf at 0.000 s (frame 0), left channel" },
        { 2, "47999", "right", "NaN", "NaN at 1.000 s (frame 47999), right channel" },
        { 2, "30000", "both", "NaN", "NaN at 0.625 s (frame 30000), left channel" },
        { 1, "24000", "left", "+inf", "+inf at 0.500 s (frame 24000), mono channel" },
        { 1, "47999", "left", "NaN", "NaN at 1.000 s (frame 47999), mono channel" },
    };

    for (const auto& c : cases)
    {
        for (const bool earlierFile : { true, false })
        {
            SCOPED_TRACE (juce::String (c.where) + (earlierFile ? ", over an earlier file" : ", no earlier file"));
            Folder folder;
            writeTone (folder / "in.wav", c.fileChannels);
            if (earlierFile)
            {
                ASSERT_TRUE ((folder / "take.wav").replaceWithText ("an earlier take"));
            }

            const auto run = renderThroughBadPlugin (folder, "take.wav", { juce::String ("Bad Frame=") + c.frame,
                                                                           juce::String ("Bad Channel=") + c.channel,
                                                                           juce::String ("Bad Value=") + c.value });
            EXPECT_EQ (run.exitCode, 2u);
            EXPECT_EQ (run.out, "") << "nothing reads as a finished render";
            EXPECT_EQ (run.err, juce::String ("error: the plug-in produced ") + c.where + "; the render was stopped there and "
                                    + (earlierFile ? "take.wav was left as it was" : "nothing was written to take.wav") + "\n");
            if (earlierFile)
            {
                EXPECT_EQ ((folder / "take.wav").loadFileAsString(), "an earlier take");
                EXPECT_EQ (folder.names().joinIntoString (" "), "in.wav take.wav");
            }
            else
            {
                EXPECT_EQ (folder.names().joinIntoString (" "), "in.wav");
            }
        }
    }
}

// A bad sample in a channel the file does not get is no fault: a mono file takes the plug-in's
// left output only, so NaN on its right is not written, and the render succeeds.
TEST (OfflineHostBadOutput, ABadSampleOutsideTheFilesChannelsIsNoFault)
{
    Folder folder;
    writeTone (folder / "in.wav", 1);
    const auto run = renderThroughBadPlugin (folder, "out.wav", { "Bad Frame=1000", "Bad Channel=right", "Bad Value=NaN" });
    EXPECT_EQ (run.exitCode, 0u) << run.err;
    EXPECT_EQ (readWav (folder / "out.wav").getNumSamples(), rate);
}

// On a terminal, a render that stops at a bad sample leaves its progress bar where the render
// stopped, not full: nothing reads as a finished render.
TEST (OfflineHostBadOutput, TheProgressBarOfARenderThatStoppedIsNotFull)
{
    Folder folder;
    const auto run = runShell (folder.folder,
                               "cd \"${0%/*}\" || exit 99\n\"$1\" --make-demo in.wav --seconds 6 >/dev/null || exit 98\n"
                               "exec script -qec \"'$1' '$2' in.wav out.wav --set 'Bad Frame=48000'\" /dev/null",
                               { TARSINE_OFFLINE_HOST, TARSINE_BAD_SAMPLE_PLUGIN_PATH });
    EXPECT_EQ (run.exitCode, 2u);
    EXPECT_TRUE (run.out.contains ("error: the plug-in produced NaN at 1.000 s (frame 48000)")) << run.out;
    EXPECT_TRUE (run.out.contains ("%")) << "the bar was drawn: " << run.out;
    EXPECT_FALSE (run.out.contains ("100.0%")) << run.out;
}
