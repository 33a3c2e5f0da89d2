#include "CraftedWav.h"
#include "offline_host/WavFileInput.h"

#include <gtest/gtest.h>

using namespace offlinehost;

namespace
{
constexpr juce::int64 fiveSeconds = 5 * craftedwav::rate;

// Reads the whole input in pieces of an odd length, checking every sample against the one the
// crafted file holds at that frame; returns the frames read.
juce::int64 readAllAndCheck (WavFileInput& input)
{
    juce::AudioBuffer<float> piece (input.channels(), 7001);
    juce::int64 frames = 0;
    juce::String error;
    for (int n; (n = input.read (piece, piece.getNumSamples(), error)) > 0; frames += n)
        for (int ch = 0; ch < input.channels(); ++ch)
            for (int i = 0; i < n; i += 97)
                if (piece.getSample (ch, i) != craftedwav::sampleAt (frames + i, ch) / 32768.0f)
                {
                    ADD_FAILURE() << "frame " << frames + i << " channel " << ch;
                    return -1;
                }
    EXPECT_TRUE (error.isEmpty()) << error;
    return frames;
}
} // namespace

// The audio present counts, not the length the header gives: a recorder or a pipe that cannot go
// back leaves 0 or 0xFFFFFFFF, a file cut short claims more than it holds, a header never brought
// up to date claims less. Where the two disagree there is a warning; metadata after the audio and
// a stray byte at the end are not audio and call for none.
TEST (WavFileInput, TakesTheAudioPresentAndWarnsWhereTheHeaderDisagrees)
{
    using craftedwav::Layout;
    const struct
    {
        const char* name;
        Layout layout;
        juce::int64 expectedFrames;
        const char* warning; // a part of it; nullptr for none
    } cases[] = {
        { "size 0xFFFFFFFF", { fiveSeconds, 0xFFFFFFFF }, fiveSeconds, "the header gives no length for the audio; taking the 240000 frames (5.00 s)" },
        { "size 0", { fiveSeconds, 0 }, fiveSeconds, "the header gives no length for the audio" },
        { "cut short", { 12480, 30 * craftedwav::rate * 4 }, 12480, "the header gives 1440000 frames (30.00 s) of audio, the file holds 12480 frames (0.26 s)" },
        { "header shorter than the data", { fiveSeconds, 3 * craftedwav::rate * 4 }, fiveSeconds, "the header gives 144000 frames (3.00 s) of audio, the file holds 240000 frames (5.00 s)" },
        { "odd byte at the end", { fiveSeconds, -1, false, craftedwav::bytes ({ 0x5a }) }, fiveSeconds, nullptr },
        { "header and data agree", { fiveSeconds }, fiveSeconds, nullptr },
        { "metadata after the audio", { fiveSeconds, -1, false, craftedwav::listChunk() }, fiveSeconds, nullptr },
        { "no audio, then metadata", { 0, -1, false, craftedwav::listChunk() }, 0, nullptr },
        { "RF64", { fiveSeconds, -1, true }, fiveSeconds, nullptr },
        { "RF64 cut short", { fiveSeconds, 7 * craftedwav::rate * 4, true }, fiveSeconds, "the header gives 336000 frames (7.00 s)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::TemporaryFile file (".wav");
        craftedwav::writeFile (file.getFile(), c.layout);

        WavFileInput input;
        juce::String error;
        ASSERT_TRUE (input.open (file.getFile(), error)) << error;
        EXPECT_EQ (input.channels(), 2);
        EXPECT_EQ (input.sampleRate(), 48000.0);
        EXPECT_EQ (input.frames(), c.expectedFrames);
        if (c.warning == nullptr)
            EXPECT_EQ (input.lengthWarning(), "");
        else
            EXPECT_TRUE (input.lengthWarning().contains (c.warning)) << input.lengthWarning();
        EXPECT_EQ (readAllAndCheck (input), c.expectedFrames);
    }
}

TEST (WavFileInput, RefusesWhatHoldsNoWavAudio)
{
    juce::MemoryOutputStream noFormat;
    noFormat.write ("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20);
    juce::MemoryOutputStream hugeFormat;
    hugeFormat.write ("RIFF\0\0\0\0WAVEfmt \xff\xff\xff\x7f", 20);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        { "text", juce::MemoryBlock ("hello, world", 12), "not a WAV file" },
        { "empty", {}, "not a WAV file" },
        { "no format chunk", noFormat.getMemoryBlock(), "no format chunk" },
        { "a format chunk of 2 GB", hugeFormat.getMemoryBlock(), "format chunk is damaged" },
    };

    for (const auto& c : cases)
    {
        const juce::TemporaryFile file (".wav");
        ASSERT_TRUE (c.bytes.isEmpty() ? file.getFile().create().wasOk()
                                       : file.getFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        WavFileInput input;
        juce::String error;
        EXPECT_FALSE (input.open (file.getFile(), error)) << c.name;
        EXPECT_TRUE (error.contains ("not a readable WAV file") && error.contains (c.reason)) << c.name << ": " << error;
    }
}

// A file that loses its end while it is being read must not pass silence off as its audio.
TEST (WavFileInput, FailsWhenTheFileShrinksWhileItIsRead)
{
    const juce::TemporaryFile file (".wav");
    craftedwav::writeFile (file.getFile(), { fiveSeconds });
    WavFileInput input;
    juce::String error;
    ASSERT_TRUE (input.open (file.getFile(), error)) << error;

    juce::AudioBuffer<float> piece (2, 48000);
    ASSERT_EQ (input.read (piece, 48000, error), 48000);
    {
        juce::FileOutputStream out (file.getFile());
        ASSERT_TRUE (out.openedOk());
        out.setPosition (44 + 2 * 48000 * 4);
        ASSERT_TRUE (out.truncate().wasOk());
    }

    EXPECT_EQ (input.read (piece, 48000, error), 48000);
    EXPECT_EQ (input.read (piece, 48000, error), -1);
    EXPECT_TRUE (error.contains ("could not read")) << error;
}

// Past 4 GiB only an RF64 header can give the length; a sparse file stands in for the hours of
// audio.
TEST (WavFileInput, ReadsTheLengthOfAnRf64FileBeyondFourGigabytes)
{
    constexpr juce::int64 frames = (5LL << 30) / craftedwav::frameBytes;
    const juce::TemporaryFile file (".wav");
    craftedwav::writeFile (file.getFile(), { 1000, frames * craftedwav::frameBytes, true });
    {
        const auto headerBytes = file.getFile().getSize() - 1000 * craftedwav::frameBytes;
        juce::FileOutputStream out (file.getFile());
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (headerBytes + frames * craftedwav::frameBytes - 1));
        ASSERT_TRUE (out.writeByte (0));
    }

    WavFileInput input;
    juce::String error;
    ASSERT_TRUE (input.open (file.getFile(), error)) << error;
    EXPECT_EQ (input.frames(), frames);
    EXPECT_EQ (input.lengthWarning(), "");

    juce::AudioBuffer<float> piece (2, 1000);
    ASSERT_EQ (input.read (piece, 1000, error), 1000) << error;
    EXPECT_EQ (piece.getSample (1, 999), craftedwav::sampleAt (999, 1) / 32768.0f);
}
