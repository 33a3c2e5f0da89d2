#include "CraftedWav.h"
#include "OfflineHostRun.h"

#include <unistd.h>

using namespace offlinehostrun;

namespace
{
constexpr juce::int64 fiveSeconds = 5 * craftedwav::rate;
} // namespace

// Whatever the header says, the host renders the audio the file holds: the output is, sample for
// sample, the start of what the same audio renders to from a sound file, and one warning line says
// where the header disagreed. The summary gives the length rendered.
TEST (OfflineHostFiles, RendersTheAudioPresentWhateverTheHeaderSays)
{
    Folder folder;
    craftedwav::writeFile (folder / "sound.wav", { fiveSeconds });
    ASSERT_EQ (runHost (folder.folder, { (folder / "sound.wav").getFullPathName(), (folder / "reference.wav").getFullPathName() }).exitCode, 0u);
    const auto reference = readWav (folder / "reference.wav");
    ASSERT_EQ (reference.getNumSamples(), fiveSeconds);

    using craftedwav::Layout;
    const struct
    {
        const char* name;
        Layout layout;
        juce::int64 expectedFrames;
        bool warns;
        const char* duration;
    } cases[] = {
        { "size 0xFFFFFFFF", { fiveSeconds, 0xFFFFFFFF }, fiveSeconds, true, "5.0 s" },
        { "size 0", { fiveSeconds, 0 }, fiveSeconds, true, "5.0 s" },
        { "cut short", { 12480, 30 * craftedwav::rate * 4 }, 12480, true, "0.3 s" },
        { "header shorter than the data", { fiveSeconds, 3 * craftedwav::rate * 4 }, fiveSeconds, true, "5.0 s" },
        { "odd byte at the end", { fiveSeconds, -1, false, craftedwav::bytes ({ 0x5a }) }, fiveSeconds, false, "5.0 s" },
        { "RF64", { fiveSeconds, -1, true }, fiveSeconds, false, "5.0 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        craftedwav::writeFile (folder / "in.wav", c.layout);
        const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), (folder / "out.wav").getFullPathName() });
        EXPECT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (run.warningLines(), c.warns ? 1 : 0) << run.err;
        EXPECT_TRUE (run.out.contains ("2 ch, 48000 Hz, " + juce::String (c.duration))) << run.out;

        const auto output = readWav (folder / "out.wav");
        EXPECT_EQ (output.getNumSamples(), c.expectedFrames);
        EXPECT_TRUE (isStartOf (output, reference));
    }
}

// A file that holds no audio renders nothing, and says so in exactly one warning line: its own,
// or the header's where the header gives a length that the file lacks. It cannot be measured.
TEST (OfflineHostFiles, SaysWhenTheFileHoldsNoAudio)
{
    Folder folder;
    const struct
    {
        const char* name;
        craftedwav::Layout layout;
        const char* warning;
    } cases[] = {
        { "no audio", { 0 }, "the file holds no audio" },
        { "no audio where the header gives 2 s", { 0, 2 * craftedwav::rate * 4 }, "the header gives 96000 frames (2.00 s) of audio, the file holds 0 frames" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = (folder / "in.wav").getFullPathName();
        craftedwav::writeFile (folder / "in.wav", c.layout);
        const auto expected = "warning: " + input + ": " + c.warning;

        const auto render = runHost (folder.folder, { input, (folder / "out.wav").getFullPathName() });
        EXPECT_EQ (render.exitCode, 0u) << render.err;
        EXPECT_EQ (render.warningLines(), 1) << render.err;
        EXPECT_TRUE (render.err.contains (expected)) << render.err;
        EXPECT_EQ (readWav (folder / "out.wav").getNumSamples(), 0);
        EXPECT_FALSE (render.out.contains ("dBTP")) << "no figure for what was not measured:\n" << render.out;

        // Nothing can be measured, and that alone is said.
        const auto measure = runMeasure (folder.folder, folder / "in.wav");
        EXPECT_EQ (measure.exitCode, 2u) << measure.err;
        EXPECT_EQ (measure.err, "error: cannot measure the loudness of " + input + ": it holds no audio\n");
    }
}

// Streaming would read its own output: a path, a link or a second name for the input is refused,
// and the input stays as it was.
TEST (OfflineHostFiles, RefusesToWriteOverItsInput)
{
    Folder folder;
    const auto input = folder / "in.wav";
    craftedwav::writeFile (input, { fiveSeconds });
    juce::MemoryBlock before;
    input.loadFileAsData (before);
    ASSERT_TRUE (input.createSymbolicLink (folder / "link.wav", false));
    ASSERT_EQ (::link (input.getFullPathName().toRawUTF8(), (folder / "hard.wav").getFullPathName().toRawUTF8()), 0);

    for (const auto* output : { "in.wav", "link.wav", "hard.wav" })
    {
        const auto run = runHost (folder.folder, { input.getFullPathName(), (folder / output).getFullPathName() });
        EXPECT_NE (run.exitCode, 0u) << output;
        EXPECT_TRUE (run.err.contains ("error: the output file is the input file")) << output << ": " << run.err;

        juce::MemoryBlock after;
        input.loadFileAsData (after);
        EXPECT_TRUE (after == before) << output;
    }
    EXPECT_EQ (folder.names(), juce::StringArray ({ "hard.wav", "in.wav", "link.wav" }));
}

// A file that may grow no further: the host reports the failed write with the system's reason, an
// earlier file at the target stays byte for byte as it was, and nothing is left half written
// beside it. A larger limit lets the same render through and replaces the earlier file.
TEST (OfflineHostFiles, AFailedWriteLeavesTheEarlierFileAndNoHalfFile)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { 30 * craftedwav::rate });
    const auto target = folder / "out.wav";
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));

    // Writing past the limit fails with EFBIG, as on a full disk, whether the signal that comes
    // with it is left as it is or ignored.
    for (const auto* setUp : { "ulimit -f 1024", "trap '' XFSZ; ulimit -f 1024" })
    {
        SCOPED_TRACE (setUp);
        const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), target.getFullPathName() }, setUp);
        EXPECT_EQ (run.exitCode, 2u);
        EXPECT_TRUE (run.err.contains ("error: could not write " + target.getFullPathName() + ": File too large")) << run.err;
        EXPECT_FALSE (run.err.contains ("disk")) << "the disk is not full: " << run.err;
        EXPECT_EQ (target.loadFileAsString(), "an earlier render");
        EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out.wav" }));
    }

    const auto complete = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), target.getFullPathName() },
                                   "ulimit -f 65536");
    EXPECT_EQ (complete.exitCode, 0u) << complete.err;
    EXPECT_EQ (readWav (target).getNumSamples(), 30 * craftedwav::rate);
    EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out.wav" }));
}

// A limit on file size of exactly the output's size is enough: the host never writes past the
// file's final length, not even while it goes back to bring the header up to date. One byte less
// fails as any write that meets the limit does, down to a limit that the header alone fills. A
// file that holds no audio is its header alone.
TEST (OfflineHostFiles, AFileSizeLimitOfExactlyTheOutputsSizeIsEnough)
{
    constexpr juce::int64 headerBytes = 94; // the host's float WAV header
    const struct
    {
        juce::int64 frames;
        juce::int64 limitPastOutput; // bytes; the output is its header and 8 bytes a frame
        bool written;
    } cases[] = {
        { 12000, 0, true }, { 12000, -1, false }, { 12000, -12000 * 8, false }, { 0, 0, true }, { 0, -1, false },
    };

    for (const auto& c : cases)
    {
        const auto outputBytes = headerBytes + 8 * c.frames;
        const auto limit = outputBytes + c.limitPastOutput;
        SCOPED_TRACE (juce::String (c.frames) + " frames, a limit of " + juce::String (limit) + " bytes");
        Folder folder;
        craftedwav::writeFile (folder / "in.wav", { c.frames });
        const auto target = folder / "out.wav";
        ASSERT_TRUE (target.replaceWithText ("an earlier render"));

        // The standard error goes to a file of its own, under the limit too: a message is far
        // shorter than any limit here.
        const auto run = runHost (folder.folder, { "in.wav", "out.wav" }, "cd \"${0%/*}\" || exit 99",
                                  "prlimit --fsize=" + juce::String (limit) + " --");
        if (c.written)
        {
            ASSERT_EQ (run.exitCode, 0u) << run.err;
            EXPECT_EQ (target.getSize(), outputBytes);
            EXPECT_EQ (readWav (target).getNumSamples(), c.frames);
        }
        else
        {
            EXPECT_EQ (run.exitCode, 2u);
            EXPECT_TRUE (run.err.contains ("error: could not write out.wav: File too large")) << run.err;
            EXPECT_EQ (target.loadFileAsString(), "an earlier render");
        }
        EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out.wav" }));
    }
}
