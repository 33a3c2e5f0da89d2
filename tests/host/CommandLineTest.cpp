#include "offline_host/CommandLine.h"

#include <gtest/gtest.h>

// Numbers on the command line are taken as typed or refused: none is rounded, cut or clamped into
// something the user did not ask for.
TEST (CommandLine, TakesNumbersExactlyOrRefusesThem)
{
    const struct
    {
        juce::StringArray args;
        const char* error; // empty where the arguments are taken
    } cases[] = {
        { { "--make-demo", "d.wav", "--rate", "44100" }, "" },
        { { "--make-demo", "d.wav", "--rate", "44100.5" }, "--rate needs a whole number of hertz from 8000 to 384000" },
        { { "--make-demo", "d.wav", "--rate", "7999" }, "--rate needs a whole number of hertz from 8000 to 384000" },
        { { "--make-demo", "d.wav", "--seconds", "0.5" }, "" },
        { { "--make-demo", "d.wav", "--seconds", "nan" }, "--seconds needs a number from 0.1 to 7200" },
        { { "--make-demo", "d.wav", "--seconds", "1e400" }, "--seconds needs a number from 0.1 to 7200" },
        { { "p.vst3", "in.wav", "out.wav", "--block", "480" }, "" },
        { { "p.vst3", "in.wav", "out.wav", "--block", "480.5" }, "--block needs a whole number from 1 to 65536" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        offlinehost::Options options;
        juce::String error;
        EXPECT_EQ (offlinehost::parseCommandLine (c.args, options, error), juce::String (c.error).isEmpty());
        EXPECT_EQ (error, c.error);
    }

    offlinehost::Options options;
    juce::String error;
    ASSERT_TRUE (offlinehost::parseCommandLine ({ "--make-demo", "d.wav", "--rate", "96000", "--seconds", "0.5" }, options, error));
    EXPECT_EQ (options.demoSampleRate, 96000.0);
    EXPECT_EQ (options.demoSeconds, 0.5);
}

// After "--" every argument is a path, so that a file whose name starts with "--" can be named.
TEST (CommandLine, TakesPathsThatLookLikeOptionsAfterTheEndOfOptions)
{
    offlinehost::Options options;
    juce::String error;
    ASSERT_TRUE (offlinehost::parseCommandLine ({ "--quiet", "--", "p.vst3", "--in.wav", "--set" }, options, error)) << error;
    EXPECT_EQ (options.mode, offlinehost::Options::Mode::render);
    EXPECT_EQ (options.inputPath, "--in.wav");
    EXPECT_EQ (options.outputPath, "--set");
    EXPECT_FALSE (options.showProgress);
    EXPECT_FALSE (offlinehost::parseCommandLine ({ "p.vst3", "--in.wav", "out.wav" }, options, error));
    EXPECT_EQ (error, "unknown option --in.wav");
}
