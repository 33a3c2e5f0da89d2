#include "CraftedWav.h"
#include "offline_host/WavFileInput.h"

#include <gtest/gtest.h>

// A chunk of metadata after the audio, cut short by the end of the file (a copy that stopped part
// way), is metadata whatever its name, where the header's lengths were written for a file at
// least this long: the audio ends where the header says. Where the header was not brought up to
// date (its RIFF length falls short of the file, or is not given), the bytes past its data length
// may be audio that only looks like a chunk, and are read as before.
using namespace offlinehost;

namespace
{
// Stereo 16-bit audio (frames of 4 bytes), stereo float (8) or mono 24-bit (3) of the given
// frames; frame i holds i + 1 in every sample, so that no frame looks like a chunk's name.
// `frameBytesAt` replaces the bytes of frame `at`.
juce::MemoryBlock audioOf (int frames, int frameBytes, int at = -1, const char* frameBytesAt = nullptr)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
    {
        if (frameBytes == 8)
            out.writeFloat ((float) (i + 1) / 65536.0f), out.writeFloat ((float) (i + 1) / 65536.0f);
        else if (frameBytes == 3)
            out.writeShort ((short) (i + 1)), out.writeByte (0);
        else
            out.writeShort ((short) (i + 1)), out.writeShort ((short) (i + 1));
    }
    auto bytes = out.getMemoryBlock();
    if (frameBytesAt != nullptr)
        bytes.copyFrom (frameBytesAt, at * frameBytes, (size_t) frameBytes);
    return bytes;
}

struct Crafted
{
    craftedwav::Format format;
    juce::MemoryBlock audio;
    juce::int64 dataSizeField = -1; // the audio's size where -1
    juce::MemoryBlock after;
    bool rf64 = false;
    juce::int64 riffSizeField = -1; // the file's true size less 8 where -1
    juce::int64 keepBytes = -1;     // the whole file where -1: else a copy cut short
};

void writeCrafted (const juce::File& file, const Crafted& c)
{
    const auto format = craftedwav::formatChunk (c.format);
    const auto dataSize = c.dataSizeField >= 0 ? c.dataSizeField : (juce::int64) c.audio.getSize();
    const auto whole = 12 + (c.rf64 ? 36 : 0) + (juce::int64) format.getSize() + 8 + (juce::int64) c.audio.getSize()
                       + (juce::int64) c.after.getSize();
    const auto riffSize = c.riffSizeField >= 0 ? c.riffSizeField : whole - 8;

    juce::MemoryOutputStream out;
    out.write (c.rf64 ? "RF64" : "RIFF", 4);
    out.writeInt (c.rf64 ? -1 : (int) (juce::uint32) riffSize);
    out.write ("WAVE", 4);
    if (c.rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (riffSize);
        out.writeInt64 (dataSize);
        out.writeInt64 (dataSize / c.format.blockAlign);
        out.writeInt (0);
    }
    out << format;
    out.write ("data", 4);
    out.writeInt (c.rf64 ? -1 : (int) (juce::uint32) dataSize);
    out << c.audio << c.after;
    file.replaceWithData (out.getData(), c.keepBytes >= 0 ? (size_t) c.keepBytes : out.getDataSize());
}

constexpr juce::int64 headerBytes = 12 + 24 + 8;
} // namespace

TEST (WavMetadataCutShort, ReadsMetadataCutShortAfterTheAudioAsMetadataWhateverItsName)
{
    const craftedwav::Format stereo16 {}, stereoFloat { 3, 2, 48000, 8, 32 }, mono24 { 1, 1, 48000, 3, 24 };
    const auto filler = craftedwav::chunk ("FLLR", juce::MemoryBlock (4096, true));
    const auto stereoAudio = audioOf (24000, 4), floatAudio = audioOf (24000, 8), oddAudio = audioOf (24001, 3);
    const auto cutInFiller = [] (const juce::MemoryBlock& audio, juce::int64 extra) {
        return headerBytes + (juce::int64) audio.getSize() + extra;
    };

    // At the header's end (half way), a frame whose bytes read "pzB>" and a size far past the end
    // of the file: L = 0.18992, R = 0.5.
    const auto looksLikeAChunk = audioOf (48000, 8, 24000, "\x70\x7a\x42\x3e\x00\x00\x00\x3f");
    const juce::int64 half = 24000 * 8;
    juce::MemoryBlock padThenFiller (1, true);
    padThenFiller.append (filler.getData(), filler.getSize());

    const struct
    {
        const char* name;
        Crafted file;
        juce::int64 expectedFrames;
        const char* warning; // a part of it; nullptr for none
    } cases[] = {
        { "a filler chunk cut short by a copy that stopped", { stereo16, stereoAudio, -1, filler, false, -1, cutInFiller (stereoAudio, 108) },
          24000, nullptr },
        { "the same after float audio", { stereoFloat, floatAudio, -1, filler, false, -1, cutInFiller (floatAudio, 108) }, 24000, nullptr },
        { "the same in an RF64 file", { stereo16, stereoAudio, -1, filler, true, -1, cutInFiller (stereoAudio, 36 + 108) }, 24000, nullptr },
        { "a chunk whose size goes past the end, the RIFF length the file's",
          { stereo16, stereoAudio, -1, craftedwav::chunk ("abcd", juce::MemoryBlock (16, true), 200) }, 24000, nullptr },
        { "after audio of an odd length, its pad byte there",
          { mono24, oddAudio, -1, padThenFiller, false, -1, cutInFiller (oddAudio, 1 + 100) },
          24001, nullptr },
        { "after audio of an odd length, without its pad byte",
          { mono24, oddAudio, -1, filler, false, -1, cutInFiller (oddAudio, 100) }, 24001, nullptr },

        // Audio that only looks like a chunk, past a header not brought up to date: read as before.
        { "a header not brought up to date, its RIFF length neither",
          { stereoFloat, looksLikeAChunk, half, {}, false, 4 + 24 + 8 + half }, 48000,
          "the header gives 24000 frames (0.50 s) of audio, the file holds 48000 frames (1.00 s)" },
        { "a header not brought up to date, the RIFF length not given",
          { stereoFloat, looksLikeAChunk, half, {}, false, 0xFFFFFFFF }, 48000, "the file holds 48000 frames" },
        { "a header not brought up to date, the RIFF length 0",
          { stereoFloat, looksLikeAChunk, half, {}, false, 0 }, 48000, "the file holds 48000 frames" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::TemporaryFile file (".wav");
        writeCrafted (file.getFile(), c.file);

        WavFileInput input;
        juce::String error;
        ASSERT_TRUE (input.open (file.getFile(), error)) << error;
        EXPECT_EQ (input.frames(), c.expectedFrames);
        if (c.warning == nullptr)
            EXPECT_EQ (input.lengthWarning(), "");
        else
            EXPECT_TRUE (input.lengthWarning().contains (c.warning)) << input.lengthWarning();
    }
}
