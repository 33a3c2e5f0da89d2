#include "CraftedWav.h"
#include "offline_host/WavFileInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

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

// A -10 dBFS sine in each channel, at a pitch of its own, as a file holds it, and the values a
// reader must give for it.
struct EncodedAudio
{
    juce::MemoryBlock bytes;
    juce::AudioBuffer<float> expected;
};

// PCM samples of validBits bits sit in the high bits of their containers, the low bits zero;
// 8-bit containers are unsigned. Float samples are 32-bit.
EncodedAudio encodeSine (int channels, int frames, bool isFloat, int containerBytes, int validBits)
{
    EncodedAudio audio;
    audio.expected.setSize (channels, frames);
    juce::MemoryOutputStream out;
    const auto amplitude = std::pow (10.0, -10.0 / 20.0);

    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + 110.0 * ch) * i / 48000.0);
            if (isFloat)
            {
                out.writeFloat ((float) x);
                audio.expected.setSample (ch, i, (float) x);
                continue;
            }

            const auto q = (juce::int64) std::lround (x * (double) ((1LL << (validBits - 1)) - 1));
            audio.expected.setSample (ch, i, (float) std::ldexp ((double) q, 1 - validBits));
            auto word = (juce::uint64) (q * (1LL << (containerBytes * 8 - validBits)));
            if (containerBytes == 1)
                word += 128;
            for (int b = 0; b < containerBytes; ++b)
                out.writeByte ((char) (word >> (8 * b)));
        }

    audio.bytes = out.getMemoryBlock();
    return audio;
}

// Reads all of the input and counts the samples that differ from the expected ones.
int countDifferences (WavFileInput& input, const juce::AudioBuffer<float>& expected)
{
    juce::AudioBuffer<float> all (input.channels(), (int) input.frames());
    juce::String error;
    EXPECT_EQ (input.read (all, all.getNumSamples(), error), expected.getNumSamples()) << error;

    int differences = 0;
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            differences += all.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;
    return differences;
}

// The audio with its first frame (stereo 32-bit float) replaced by the floats of the given bits.
EncodedAudio withFirstFrame (EncodedAudio audio, juce::uint32 leftBits, juce::uint32 rightBits)
{
    const juce::uint32 bits[] = { leftBits, rightBits };
    for (int ch = 0; ch < 2; ++ch)
    {
        float value;
        std::memcpy (&value, bits + ch, 4);
        audio.expected.setSample (ch, 0, value);
        for (int b = 0; b < 4; ++b)
            static_cast<char*> (audio.bytes.getData())[4 * ch + b] = (char) (bits[ch] >> (8 * b));
    }
    return audio;
}

// The frames of `expected` that the input holds, as far as both go, counted where they differ.
int countDifferencesInCommon (WavFileInput& input, const juce::AudioBuffer<float>& expected)
{
    juce::AudioBuffer<float> all (input.channels(), (int) input.frames());
    juce::String error;
    EXPECT_EQ (input.read (all, all.getNumSamples(), error), all.getNumSamples()) << error;

    int differences = 0;
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < std::min (expected.getNumSamples(), all.getNumSamples()); ++i)
            differences += all.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;
    return differences;
}

juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> pieces)
{
    juce::MemoryBlock whole;
    for (const auto& piece : pieces)
        whole.append (piece.getData(), piece.getSize());
    return whole;
}

struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    const juce::File folder = juce::File::createTempFile ("wav-input");
};
} // namespace

// The audio present counts, not the length the header gives: a recorder or a pipe that cannot go
// back leaves 0 or 0xFFFFFFFF, a file cut short claims more than it holds, a header never brought
// up to date claims less. Where the two disagree there is a warning; metadata after the audio and
// a stray byte at the end are not audio and call for none. A file of no audio says so.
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
        { "no audio, then metadata", { 0, -1, false, craftedwav::listChunk() }, 0, "the file holds no audio" },
        { "RF64", { fiveSeconds, -1, true }, fiveSeconds, nullptr },
        { "RF64 without a length", { fiveSeconds, 0, true }, fiveSeconds, "the header gives no length for the audio; taking the 240000 frames (5.00 s)" },
        { "RF64 without a length, no audio, then metadata", { 0, 0, true, craftedwav::listChunk() }, 0, "the file holds no audio" },
        { "RF64 cut short", { fiveSeconds, 7 * craftedwav::rate * 4, true }, fiveSeconds, "the header gives 336000 frames (7.00 s)" },
        { "RF64 size 2^63 - 1", { fiveSeconds, 0x7FFFFFFFFFFFFFFF, true }, fiveSeconds, "the header gives 2305843009213693951 frames" },
        { "RF64 size 2^63 - 2", { fiveSeconds, 0x7FFFFFFFFFFFFFFE, true }, fiveSeconds, "the header gives 2305843009213693951 frames" },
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

// A data size of 0 or 0xFFFFFFFF leaves the audio's end to the file: all that follows is audio,
// unless it is plainly a chain of chunks that ends where the file ends. A writer may leave out the
// pad byte after audio of an odd size: the metadata after it is still not audio. A file that
// holds no audio says so, and one whose block alignment cannot be right says what was taken.
TEST (WavFileInput, ReadsTheAudioWhereverTheHeaderLeavesItsEndInDoubt)
{
    using craftedwav::chunk;
    using craftedwav::formatChunk;
    using craftedwav::Format;
    const Format stereoFloat { 3, 2, 48000, 8, 32 }, mono24 { 1, 1, 48000, 3, 24 }, stereo16 {};

    // The first frame, L = 0.18992 and R = 3.6e-43, reads as a chunk "pzB>" of 256 bytes.
    const auto floatAudio = withFirstFrame (encodeSine (2, 48000, true, 4, 32), 0x3E427A70, 256);
    const auto oddAudio = encodeSine (1, 47999, false, 3, 24);
    const auto stereoAudio = encodeSine (2, 48000, false, 2, 16);
    const auto eightBitAudio = encodeSine (1, 48000, false, 1, 8);
    const auto eightBitOddAudio = encodeSine (1, 47999, false, 1, 8);
    juce::MemoryOutputStream oddFormat; // 17 bytes: the plain fields and one more, then no pad byte
    oddFormat.write ("fmt ", 4);
    oddFormat.writeInt (17);
    oddFormat.write (static_cast<const char*> (formatChunk (stereo16).getData()) + 8, 16);
    oddFormat.writeByte (0);
    const auto oddFormatWithoutPad = oddFormat.getMemoryBlock();
    const EncodedAudio noAudio;
    const auto list = craftedwav::listChunk ("a field recorder's firmware, version 2.1");
    const auto padByte = craftedwav::bytes ({ 0 });
    const auto stray = craftedwav::bytes ({ 0x5a });
    const auto eightBytes = juce::MemoryBlock (8, true);
    const auto threeBytes = juce::MemoryBlock ("id3", 3);
    juce::MemoryBlock manyChunks;
    for (int i = 0; i < 1000; ++i)
        manyChunks.append ("junk\0\0\0\0", 8);

    const struct
    {
        const char* name;
        juce::MemoryBlock before; // the chunks before the data chunk
        const EncodedAudio& audio;
        juce::int64 dataSize;     // -1 for the size of the audio
        juce::MemoryBlock after;
        juce::int64 expectedFrames;
        const char* warning;      // a part of it; nullptr for none
    } cases[] = {
        { "size 0, the audio starting like a chunk header", formatChunk (stereoFloat), floatAudio, 0, {}, 48000,
          "the header gives no length for the audio; taking the 48000 frames (1.00 s) the file holds" },
        { "size 0xFFFFFFFF, the same audio", formatChunk (stereoFloat), floatAudio, 0xFFFFFFFF, {}, 48000,
          "the header gives no length for the audio; taking the 48000 frames (1.00 s) the file holds" },
        { "odd size, no pad byte, then metadata", formatChunk (mono24), oddAudio, -1, list, 47999, nullptr },
        { "odd size, pad byte, then metadata", formatChunk (mono24), oddAudio, -1, join ({ padByte, list }), 47999, nullptr },
        { "odd size, no pad byte, then metadata and a stray byte", formatChunk (mono24), oddAudio, -1, join ({ list, stray }), 47999, nullptr },
        { "odd size, no pad byte, then metadata and two stray bytes", formatChunk (mono24), oddAudio, -1, join ({ list, stray, stray }), 48019,
          "the header gives 47999 frames (1.00 s) of audio, the file holds 48019 frames (1.00 s)" },
        { "size 0 and nothing after", formatChunk (stereo16), noAudio, -1, {}, 0, "the file holds no audio" },
        { "size 0, then a chain of chunks to the end, the last without its pad byte", formatChunk (stereo16), noAudio, 0,
          join ({ list, juce::MemoryBlock (chunk ("id3 ", threeBytes).getData(), 8 + 3) }),
          0, "the file holds no audio" },
        { "size 0xFFFFFFFF, then a chain of chunks to the end, the format among them", {}, noAudio, 0xFFFFFFFF,
          join ({ list, formatChunk (stereo16) }), 0, "the file holds no audio" },
        { "part of a frame", formatChunk (stereo16), noAudio, -1, craftedwav::bytes ({ 1, 2 }), 0, "the file holds no audio" },
        { "8-bit mono, block alignment 2", formatChunk ({ 1, 1, 48000, 2, 8 }), eightBitAudio, -1, {}, 48000,
          "the block alignment of 2 bytes does not fit 1 channel of 8-bit samples; reading 1 byte per sample" },
        { "8-bit mono, block alignment 2, size 0", formatChunk ({ 1, 1, 48000, 2, 8 }), eightBitAudio, 0, {}, 48000,
          "the header gives no length for the audio; taking the 48000 frames (1.00 s) the file holds; and the block alignment of 2 bytes" },
        { "size shorter than the audio, nothing after", formatChunk (stereo16), stereoAudio, 24000 * 4, {}, 48000,
          "the header gives 24000 frames (0.50 s) of audio, the file holds 48000 frames (1.00 s)" },
        { "cut short", formatChunk (stereo16), stereoAudio, 96000 * 4, {}, 48000,
          "the header gives 96000 frames (2.00 s) of audio, the file holds 48000 frames (1.00 s)" },
        { "size 0xFFFFFFFF, then metadata", formatChunk (stereo16), stereoAudio, 0xFFFFFFFF, craftedwav::listChunk(), 48005,
          "the header gives no length for the audio; taking the 48005 frames" },
        { "size 0, a chain whose last chunk goes one byte past the end", formatChunk (stereo16), noAudio, 0,
          join ({ list, chunk ("junk", eightBytes, 9) }), 19, "the header gives no length for the audio; taking the 19 frames" },
        { "size 0, a chain of chunks, then a stray byte", formatChunk (stereo16), noAudio, 0,
          join ({ list, chunk ("junk", eightBytes), stray }), 0, "the file holds no audio" },
        { "size 0, a chain of chunks, then two stray bytes", formatChunk (stereo16), noAudio, 0,
          join ({ list, chunk ("junk", eightBytes), stray, stray }), 19, "the header gives no length for the audio; taking the 19 frames" },
        { "size 0, then a stray byte", formatChunk ({ 1, 1, 48000, 1, 8 }), noAudio, 0, stray, 1,
          "the header gives no length for the audio; taking the 1 frames" },
        { "size 0, a chain with a chunk of size 0xFFFFFFF0", formatChunk (stereo16), noAudio, 0,
          join ({ list, chunk ("junk", eightBytes, 0xFFFFFFF0) }), 19, "the header gives no length for the audio; taking the 19 frames" },
        { "size 0, more chunks than a chain of metadata has", formatChunk (stereo16), noAudio, 0, manyChunks, 2000,
          "the header gives no length for the audio; taking the 2000 frames" },
        { "8-bit mono, odd size, its pad byte at the end", formatChunk ({ 1, 1, 48000, 1, 8 }), eightBitOddAudio, -1, padByte,
          47999, nullptr },
        { "float stereo, a partial frame, its pad byte at the end", formatChunk (stereoFloat), floatAudio,
          (juce::int64) floatAudio.bytes.getSize() + 7, juce::MemoryBlock (8, true), 48000, nullptr },
        { "metadata after the audio, cut short inside it", formatChunk (stereo16), stereoAudio, -1,
          chunk ("LIST", juce::MemoryBlock ("INFOISFT\x0c\0\0\0Lavf", 16), 200), 48000, nullptr },
        { "a format chunk of an odd size without its pad byte",
          oddFormatWithoutPad, stereoAudio, -1, {}, 48000, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::TemporaryFile file (".wav");
        craftedwav::writeFile (file.getFile(), c.before, c.audio.bytes, c.dataSize, c.after);

        WavFileInput input;
        juce::String error;
        if (! input.open (file.getFile(), error))
        {
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_EQ (input.frames(), c.expectedFrames);
        if (c.warning == nullptr)
            EXPECT_EQ (input.lengthWarning(), "");
        else
            EXPECT_TRUE (input.lengthWarning().contains (c.warning)) << input.lengthWarning();
        EXPECT_EQ (countDifferencesInCommon (input, c.audio.expected), 0);
    }
}

// A recorder stopped before it wrote the length: 1.1 GB of float audio whose first frame,
// L = 0.18992 and R = 0.25, reads as a chunk "pzB>" of 1,048,576,000 bytes, which fits in the
// file. A sparse file stands in for the recording.
TEST (WavFileInput, ReadsALongRecordingWhoseFirstFrameLooksLikeAChunk)
{
    constexpr juce::int64 dataBytes = 1100000000;
    const juce::uint32 firstFrame[] = { 0x3E427A70, 0x3E800000 };
    const juce::TemporaryFile file (".wav");
    {
        juce::MemoryOutputStream audio;
        for (auto bits : firstFrame)
            audio.writeInt ((int) bits);
        craftedwav::writeFile (file.getFile(), craftedwav::formatChunk ({ 3, 2, 48000, 8, 32 }), audio.getMemoryBlock(), 0, {});
        juce::FileOutputStream out (file.getFile());
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (file.getFile().getSize() - 8 + dataBytes - 1));
        ASSERT_TRUE (out.writeByte (0));
    }

    WavFileInput input;
    juce::String error;
    ASSERT_TRUE (input.open (file.getFile(), error)) << error;
    EXPECT_EQ (input.frames(), dataBytes / 8);
    EXPECT_EQ (input.lengthWarning(), "the header gives no length for the audio; taking the 137500000 frames (2864.58 s) the file holds");

    juce::AudioBuffer<float> piece (2, 2);
    ASSERT_EQ (input.read (piece, 2, error), 2) << error;
    EXPECT_EQ (piece.getSample (0, 0), 0.18992018699645996f);
    EXPECT_EQ (piece.getSample (1, 0), 0.25f);
}

TEST (WavFileInput, RefusesWhatHoldsNoWavAudio)
{
    juce::MemoryOutputStream noFormat;
    noFormat.write ("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20);
    juce::MemoryOutputStream formatAfterAudio;
    formatAfterAudio.write ("RIFF\0\0\0\0WAVEdata\0\0\0\0", 20);
    formatAfterAudio.writeRepeatedByte (0x11, 4000);
    formatAfterAudio << craftedwav::formatChunk ({});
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
        { "a format chunk after audio of no given length", formatAfterAudio.getMemoryBlock(),
          "no format chunk before its audio, whose length the header does not give" },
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

// Samples narrower than their containers are decoded at the container's width, its low bits
// being padding; the container's width is the block alignment's share of each channel where that
// is a whole number of bytes that holds the bits, or else the bits rounded up to whole bytes.
// PCM of 8 bits or fewer is unsigned bytes whatever the block alignment says. A block alignment
// that is not followed is named in the warning, with what was read instead.
TEST (WavFileInput, DecodesEverySampleAtItsContainersWidth)
{
    using craftedwav::Format;
    const struct
    {
        const char* name;
        Format format;
        bool isFloat;
        int containerBytes;
        int validBits;
        const char* warning = nullptr;
    } cases[] = {
        { "8-bit PCM", { 1, 2, 48000, 2, 8 }, false, 1, 8 },
        { "16-bit PCM", { 1, 2, 48000, 4, 16 }, false, 2, 16 },
        { "24-bit PCM", { 1, 2, 48000, 6, 24 }, false, 3, 24 },
        { "32-bit PCM", { 1, 2, 48000, 8, 32 }, false, 4, 32 },
        { "24-bit PCM, mono", { 1, 1, 48000, 3, 24 }, false, 3, 24 },
        { "4 bits in 8", { 1, 2, 48000, 2, 4 }, false, 1, 4 },
        { "9 bits in 16", { 1, 2, 48000, 4, 9 }, false, 2, 9 },
        { "12 bits in 16", { 1, 2, 48000, 4, 12 }, false, 2, 12 },
        { "20 bits in 24", { 1, 2, 48000, 6, 20 }, false, 3, 20 },
        { "16 bits in 32, by the block alignment", { 1, 2, 48000, 8, 16 }, false, 4, 16 },
        { "extensible, 24 valid bits in 32", { 0xFFFE, 2, 48000, 8, 32, 24, 1 }, false, 4, 24 },
        { "extensible, 16-bit", { 0xFFFE, 2, 48000, 4, 16, 16, 1 }, false, 2, 16 },
        { "32-bit float", { 3, 2, 48000, 8, 32 }, true, 4, 32 },
        { "extensible, 32-bit float", { 0xFFFE, 2, 48000, 8, 32, 32, 3 }, true, 4, 32 },
        { "block alignment 0", { 1, 2, 48000, 0, 16 }, false, 2, 16,
          "the block alignment of 0 bytes does not fit 2 channels of 16-bit samples; reading 2 bytes per sample" },
        { "block alignment not a multiple of the channels", { 1, 2, 48000, 5, 16 }, false, 2, 16,
          "the block alignment of 5 bytes does not fit 2 channels of 16-bit samples; reading 2 bytes per sample" },
        { "block alignment too narrow for the bits", { 1, 2, 48000, 2, 16 }, false, 2, 16,
          "the block alignment of 2 bytes does not fit 2 channels of 16-bit samples; reading 2 bytes per sample" },
        { "8-bit PCM, block alignment 4", { 1, 2, 48000, 4, 8 }, false, 1, 8,
          "the block alignment of 4 bytes does not fit 2 channels of 8-bit samples; reading 1 byte per sample" },
        { "extensible, 8-bit mono, block alignment 2", { 0xFFFE, 1, 48000, 2, 8, 8, 1 }, false, 1, 8,
          "the block alignment of 2 bytes does not fit 1 channel of 8-bit samples; reading 1 byte per sample" },
        { "8-bit PCM, block alignment 0", { 1, 2, 48000, 0, 8 }, false, 1, 8,
          "the block alignment of 0 bytes does not fit 2 channels of 8-bit samples; reading 1 byte per sample" },
        { "the lowest rate read", { 1, 2, 8000, 4, 16 }, false, 2, 16 },
        { "the highest rate read", { 1, 2, 384000, 4, 16 }, false, 2, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto audio = encodeSine (c.format.channels, 48000, c.isFloat, c.containerBytes, c.validBits);
        const juce::TemporaryFile file (".wav");
        craftedwav::writeFile (file.getFile(), craftedwav::formatChunk (c.format), audio.bytes);

        WavFileInput input;
        juce::String error;
        ASSERT_TRUE (input.open (file.getFile(), error)) << error;
        EXPECT_EQ (input.channels(), c.format.channels);
        EXPECT_EQ (input.sampleRate(), (double) c.format.rate);
        EXPECT_EQ (input.lengthWarning(), c.warning == nullptr ? "" : c.warning);
        EXPECT_EQ (input.frames(), 48000);
        if (input.frames() == 48000)
        {
            EXPECT_EQ (countDifferences (input, audio.expected), 0);
        }
    }
}

// A format the host cannot decode, or a header no audio could have, is refused with its reason,
// never read as silence.
TEST (WavFileInput, RefusesWhatItCannotDecodeAndSaysWhy)
{
    using craftedwav::Format;
    const auto outsideRange = [] (const char* rate)
    { return "the sample rate " + juce::String (rate) + " Hz is outside the range this host reads (8000 to 384000 Hz)"; };

    const struct
    {
        const char* name;
        Format format;
        juce::String reason;
    } cases[] = {
        { "64-bit float", { 3, 2, 48000, 16, 64 }, "the sample format is 64-bit float" },
        { "float with 24 bits", { 3, 2, 48000, 6, 24 }, "the sample format is float with 24 bits" },
        { "A-law", { 6, 2, 48000, 2, 8 }, "the sample format is A-law" },
        { "mu-law", { 7, 2, 48000, 2, 8 }, "the sample format is mu-law" },
        { "Microsoft ADPCM", { 2, 2, 48000, 2048, 4 }, "the sample format is ADPCM" },
        { "IMA ADPCM", { 0x11, 2, 48000, 2048, 4 }, "the sample format is IMA ADPCM" },
        { "MPEG layer 3", { 0x55, 2, 48000, 1, 0 }, "the sample format is MPEG" },
        { "an unknown tag", { 0x1234, 2, 48000, 4, 16 }, "format tag 0x1234" },
        { "extensible A-law", { 0xFFFE, 2, 48000, 2, 8, 8, 6 }, "the sample format is A-law" },
        { "extensible, an unknown sub-format", { 0xFFFE, 2, 48000, 4, 16, 16, 0x1234 }, "sub-format 0x1234" },
        { "64-bit PCM", { 1, 2, 48000, 16, 64 }, "the sample format is 64-bit PCM" },
        { "16 bits in 64", { 1, 2, 48000, 16, 16 }, "the sample format is 16-bit PCM in 64-bit containers" },
        { "33 bits", { 1, 2, 48000, 8, 33 }, "the sample format is 33-bit PCM in 40-bit containers" },
        { "8-bit float", { 3, 1, 48000, 1, 8 }, "the sample format is float with 8 bits" },
        { "no bits", { 1, 2, 48000, 4, 0 }, "the sample format is PCM with 0 bits" },
        { "no channels", { 1, 0, 48000, 4, 16 }, "the file has 0 channels" },
        { "0xFF02 channels", { 1, 0xFF02, 48000, 4, 16 }, "the file has 65282 channels" },
        { "rate 0", { 1, 2, 0, 4, 16 }, outsideRange ("0") },
        { "rate 1", { 1, 2, 1, 4, 16 }, outsideRange ("1") },
        { "rate 7999", { 1, 2, 7999, 4, 16 }, outsideRange ("7999") },
        { "rate 384001", { 1, 2, 384001, 4, 16 }, outsideRange ("384001") },
        { "rate 100 MHz", { 1, 2, 100000000, 4, 16 }, outsideRange ("100000000") },
        { "rate 1962978431", { 1, 2, 1962978431, 4, 16 }, outsideRange ("1962978431") },
        { "rate 0xFFFFFFFF", { 1, 2, 0xFFFFFFFF, 4, 16 }, outsideRange ("4294967295") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::TemporaryFile file (".wav");
        craftedwav::writeFile (file.getFile(), craftedwav::formatChunk (c.format), juce::MemoryBlock (48000, true));

        WavFileInput input;
        juce::String error;
        EXPECT_FALSE (input.open (file.getFile(), error));
        EXPECT_TRUE (error.contains (file.getFile().getFullPathName()) && error.contains (c.reason)) << error;
    }

    // The extension of WAVE_FORMAT_EXTENSIBLE must be there to say what the samples are.
    auto cutShort = craftedwav::formatChunk ({});
    cutShort[8] = (char) 0xFE;
    cutShort[9] = (char) 0xFF;
    const juce::TemporaryFile file (".wav");
    craftedwav::writeFile (file.getFile(), cutShort, juce::MemoryBlock (48000, true));
    WavFileInput input;
    juce::String error;
    EXPECT_FALSE (input.open (file.getFile(), error));
    EXPECT_TRUE (error.contains ("not a readable WAV file") && error.contains ("format chunk is damaged")) << error;
}

// The header is walked chunk by chunk to the audio however many chunks come first; each is
// skipped, not read, so the file's size bounds the walk.
TEST (WavFileInput, FindsTheAudioPastAnyNumberOfChunks)
{
    juce::MemoryOutputStream chunks;
    for (int i = 0; i < 10000; ++i)
    {
        chunks.write ("junk", 4);
        chunks.writeInt (i % 3);
        chunks.writeRepeatedByte (0, (size_t) (i % 3 + i % 3 % 2)); // odd sizes are padded
    }
    chunks << craftedwav::formatChunk ({});

    const auto audio = encodeSine (2, 48000, false, 2, 16);
    const juce::TemporaryFile file (".wav");
    craftedwav::writeFile (file.getFile(), chunks.getMemoryBlock(), audio.bytes);

    WavFileInput input;
    juce::String error;
    ASSERT_TRUE (input.open (file.getFile(), error)) << error;
    ASSERT_EQ (input.frames(), 48000);
    EXPECT_EQ (countDifferences (input, audio.expected), 0);
}

// Only regular files are read: the reason a folder, a pipe or standard input is refused is that,
// not a missing file or missing audio. A file that is really named "-" is read.
TEST (WavFileInput, ReadsOnlyRegularFilesAndSaysWhatElseItWasGiven)
{
    Folder folder;
    const auto pipe = folder / "pipe.wav";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // A writer feeds the pipe with a whole WAV file.
    craftedwav::writeFile (folder / "short.wav", { 1000 });
    juce::MemoryBlock wav;
    ASSERT_TRUE ((folder / "short.wav").loadFileAsData (wav));
    const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
    ASSERT_GE (writer, 0);
    ASSERT_EQ (::write (writer, wav.getData(), wav.getSize()), (ssize_t) wav.getSize());

    const struct
    {
        const char* name;
        juce::File file;
        const char* reason;
    } cases[] = {
        { "a folder", folder.folder, "is a folder" },
        { "a named pipe", pipe, "is a pipe; the input must be a regular file (pipes are not read)" },
        { "standard input", folder / "-", "standard input is not read; the input must be a regular file" },
        { "a missing file", folder / "missing.wav", "input file not found" },
        { "a file taken for a folder", (folder / "short.wav").getChildFile ("x.wav"), "Not a directory" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavFileInput input;
        juce::String error;
        EXPECT_FALSE (input.open (c.file, error));
        EXPECT_TRUE (error.contains (c.file.getFullPathName()) && error.contains (c.reason)) << error;
    }
    ::close (writer);

    // The path as typed goes to the system, which says what is wrong with it.
    {
        WavFileInput input;
        juce::String error;
        EXPECT_FALSE (input.open ((folder / "short.wav").getFullPathName() + "/", error));
        EXPECT_EQ (error, "cannot open " + (folder / "short.wav").getFullPathName() + "/: Not a directory");
    }

    ASSERT_TRUE ((folder / "short.wav").moveFileTo (folder / "-"));
    WavFileInput input;
    juce::String error;
    ASSERT_TRUE (input.open (folder / "-", error)) << error;
    EXPECT_EQ (readAllAndCheck (input), 1000);
}

// Opening a pipe with no writer would wait for one for ever; the file's type is looked at first.
TEST (WavFileInput, DoesNotWaitOnAPipeWithNoWriter)
{
    Folder folder;
    const auto pipe = folder / "pipe.wav";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto opened = std::async (std::launch::async, [&]
    {
        WavFileInput input;
        juce::String error;
        return input.open (pipe, error) ? juce::String ("opened") : error;
    });

    if (opened.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "open waited on the pipe";
        ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)); // lets it go on
    }
    EXPECT_TRUE (opened.get().contains ("pipes are not read"));
}
