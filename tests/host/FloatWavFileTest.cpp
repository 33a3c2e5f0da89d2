#include "offline_host/FileDescriptorStream.h"
#include "offline_host/FloatWavFileWriter.h"
#include "offline_host/WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <unistd.h>

// The float WAV files the host writes, field by field as the formats define them, and as other
// programs read them.
using namespace offlinehost;

namespace
{
juce::uint16 u16 (const juce::MemoryBlock& b, size_t at) { return juce::ByteOrder::littleEndianShort (b.begin() + at); }
juce::uint32 u32 (const juce::MemoryBlock& b, size_t at) { return juce::ByteOrder::littleEndianInt (b.begin() + at); }
juce::uint64 u64 (const juce::MemoryBlock& b, size_t at) { return juce::ByteOrder::littleEndianInt64 (b.begin() + at); }
std::string id (const juce::MemoryBlock& b, size_t at) { return std::string (b.begin() + at, 4); }

struct Chunk
{
    std::string id;
    juce::uint32 size = 0;
    size_t body = 0;
};

// The chunks of a header, read the way a reader walks them, up to and including "data".
std::vector<Chunk> chunksOf (const juce::MemoryBlock& header)
{
    std::vector<Chunk> chunks;
    for (size_t at = 12; at + 8 <= header.getSize();)
    {
        chunks.push_back ({ id (header, at), u32 (header, at + 4), at + 8 });
        if (chunks.back().id == "data")
            break;
        at += 8 + chunks.back().size + (chunks.back().size & 1);
    }
    return chunks;
}

const Chunk* find (const std::vector<Chunk>& chunks, const std::string& name)
{
    for (const auto& chunk : chunks)
        if (chunk.id == name)
            return &chunk;
    return nullptr;
}

// Checks a header against the definitions: a RIFF file states its sizes in 32-bit fields and has
// room kept for a "ds64" chunk; an RF64 file has 0xFFFFFFFF in those fields and the true sizes
// and sample count in "ds64". Either way the format chunk is the 18 bytes of a non-PCM format
// (extension size 0) and a "fact" chunk gives the sample frames per channel.
void expectHeader (const juce::MemoryBlock& header, int channels, juce::uint32 rate, juce::uint64 frames)
{
    const auto dataBytes = frames * (juce::uint64) channels * 4;
    const auto riffBytes = (juce::uint64) floatWavHeaderBytes - 8 + dataBytes;
    const auto rf64 = riffBytes >= 0xFFFFFFFF;
    const auto chunks = chunksOf (header);

    ASSERT_EQ (id (header, 0), rf64 ? "RF64" : "RIFF");
    EXPECT_EQ (u32 (header, 4), rf64 ? 0xFFFFFFFF : riffBytes);
    EXPECT_EQ (id (header, 8), "WAVE");
    std::vector<std::string> order;
    for (const auto& chunk : chunks)
        order.push_back (chunk.id);
    // RF64 needs "ds64" first; a RIFF file keeps room for it. RF64 gives the frames in "ds64" only.
    const std::vector<std::string> expectedOrder { rf64 ? "ds64" : "JUNK", "fmt ", rf64 ? "JUNK" : "fact", "data" };
    ASSERT_EQ (order, expectedOrder);
    EXPECT_EQ (chunks.back().body, (size_t) floatWavHeaderBytes);

    const auto* ds64 = find (chunks, "ds64");
    if (rf64)
    {
        ASSERT_NE (ds64, nullptr);
        ASSERT_EQ (ds64->size, 28u);
        EXPECT_EQ (u64 (header, ds64->body), riffBytes);
        EXPECT_EQ (u64 (header, ds64->body + 8), dataBytes);
        EXPECT_EQ (u64 (header, ds64->body + 16), frames);
        EXPECT_EQ (u32 (header, ds64->body + 24), 0u) << "table length";
    }
    else
    {
        EXPECT_EQ (chunks.front().size, 28u) << "room for ds64";
    }

    const auto* fmt = find (chunks, "fmt ");
    ASSERT_NE (fmt, nullptr);
    ASSERT_EQ (fmt->size, 18u);
    EXPECT_EQ (u16 (header, fmt->body), 3) << "WAVE_FORMAT_IEEE_FLOAT";
    EXPECT_EQ (u16 (header, fmt->body + 2), channels);
    EXPECT_EQ (u32 (header, fmt->body + 4), rate);
    EXPECT_EQ (u32 (header, fmt->body + 8), rate * 4u * (juce::uint32) channels) << "bytes per second";
    EXPECT_EQ (u16 (header, fmt->body + 12), 4 * channels) << "block alignment";
    EXPECT_EQ (u16 (header, fmt->body + 14), 32) << "bits per sample";
    EXPECT_EQ (u16 (header, fmt->body + 16), 0) << "cbSize";

    const auto& fact = chunks[2];
    ASSERT_EQ (fact.size, 4u);
    EXPECT_EQ (u32 (header, fact.body), rf64 ? 0 : frames);

    EXPECT_EQ (chunks.back().size, rf64 ? 0xFFFFFFFF : dataBytes);
}

// Samples a writer must keep bit for bit: signed zeros, the smallest subnormal, infinities and
// a NaN with a payload of its own among ordinary values.
juce::AudioBuffer<float> awkwardSamples (int channels, int frames)
{
    const float specials[] = { -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 0.0f, 1.0f, -1.0f };
    juce::AudioBuffer<float> audio (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, (i + ch) % 11 < 7 ? specials[(i + ch) % 11] : 0.001f * (float) (i - 3 * ch));
    if (frames > 2)
    {
        const juce::uint32 nanWithPayload = 0x7fa12345;
        std::memcpy (audio.getWritePointer (channels - 1, 2), &nanWithPayload, 4);
    }
    return audio;
}

// What a program prints, both streams, with its exit code.
juce::String runProgram (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "cannot start " + command[0] + " (scripts/install-deps.sh installs it)";
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return output + "\nexit code " + juce::String (process.getExitCode());
}

// Keeps the first bytes written (the header) and only counts the rest, so that a file of many
// gigabytes can be written in memory.
class HeaderKeepingStream : public juce::OutputStream
{
public:
    bool write (const void* data, size_t bytes) override
    {
        for (size_t i = 0; i < bytes && position + (juce::int64) i < (juce::int64) start.size(); ++i)
            start[(size_t) position + i] = static_cast<const char*> (data)[i];
        position += (juce::int64) bytes;
        end = std::max (end, position);
        return true;
    }
    bool setPosition (juce::int64 p) override { position = p; return true; }
    juce::int64 getPosition() override { return position; }
    void flush() override {}

    std::vector<char> start = std::vector<char> (4096);
    juce::int64 position = 0, end = 0;
};
} // namespace

// The file as written through the host's writer: the header the definitions give, the data right
// after it to the end of the file, and the samples bit for bit, interleaved little-endian.
TEST (FloatWavFile, TheHostsFilesCarryEveryFieldAsTheFormatDefinesIt)
{
    const struct
    {
        int channels, frames;
        double rate;
    } cases[] = { { 1, 0, 48000.0 }, { 1, 1, 8000.0 }, { 2, 3, 44100.0 }, { 1, 12345, 384000.0 }, { 2, 100000, 48000.0 } };

    const auto file = juce::File::createTempFile (".wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " ch, " + juce::String (c.frames) + " frames");
        const auto audio = awkwardSamples (c.channels, c.frames);
        juce::String error;
        ASSERT_TRUE (writeFloatWavFile (file.getFullPathName(), audio, c.rate, error)) << error;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ASSERT_GE (bytes.getSize(), (size_t) floatWavHeaderBytes);
        expectHeader (bytes, c.channels, (juce::uint32) c.rate, (juce::uint64) c.frames);
        ASSERT_EQ (bytes.getSize(), (size_t) floatWavHeaderBytes + (size_t) c.frames * (size_t) c.channels * 4);

        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                juce::uint32 bits;
                std::memcpy (&bits, audio.getReadPointer (ch, i), 4);
                ASSERT_EQ (u32 (bytes, (size_t) floatWavHeaderBytes + ((size_t) i * (size_t) c.channels + (size_t) ch) * 4), bits)
                    << "frame " << i << ", channel " << ch;
            }
    }
    file.deleteFile();
}

// The header turns RF64 exactly where the RIFF size would no longer fit in 32 bits (0xFFFFFFFF
// itself means "see ds64"), whatever the channel count.
TEST (FloatWavFile, TheHeaderTurnsRf64WhereTheRiffSizeNoLongerFits)
{
    for (const int channels : { 1, 2 })
    {
        const auto frameBytes = (juce::uint64) channels * 4;
        const auto lastRiffFrames = (0xFFFFFFFEull - (floatWavHeaderBytes - 8)) / frameBytes;
        for (const auto frames : { lastRiffFrames, lastRiffFrames + 1, (juce::uint64) 1 << 33 })
        {
            SCOPED_TRACE (juce::String (channels) + " ch, " + juce::String ((juce::int64) frames) + " frames");
            const auto header = floatWavHeader (channels, 96000.0, frames);
            ASSERT_EQ (header.getSize(), (size_t) floatWavHeaderBytes);
            expectHeader (header, channels, 96000, frames);
        }
        EXPECT_EQ (id (floatWavHeader (channels, 96000.0, lastRiffFrames), 0), "RIFF");
        EXPECT_EQ (id (floatWavHeader (channels, 96000.0, lastRiffFrames + 1), 0), "RF64");
    }
}

// Written past 4 GiB, the file becomes RF64 with the true sizes and sample count. Untouched zeroed
// memory costs nothing to hold, a single channel goes to the stream as it is, and the stream keeps
// only the header.
TEST (FloatWavFile, WrittenPastFourGibibytesItBecomesRf64WithItsLengthsInDs64)
{
    constexpr int framesPerWrite = 1 << 28; // 1 GiB of mono
    const std::unique_ptr<float, decltype (&std::free)> zeros (static_cast<float*> (std::calloc ((size_t) framesPerWrite, sizeof (float))), &std::free);
    ASSERT_NE (zeros, nullptr);
    const float* channels[] = { zeros.get() };

    auto* stream = new HeaderKeepingStream;
    FloatWavFileWriter writer (stream, 48000.0, 1);
    for (const auto count : { framesPerWrite, framesPerWrite, framesPerWrite, framesPerWrite, 1000 })
        ASSERT_TRUE (writer.writeFromFloatArrays (channels, 1, count));
    ASSERT_TRUE (writer.flush());

    const auto frames = 4 * (juce::uint64) framesPerWrite + 1000;
    const auto dataEnd = (juce::int64) floatWavHeaderBytes + (juce::int64) frames * 4;
    EXPECT_EQ (stream->end, dataEnd);
    EXPECT_EQ (stream->position, dataEnd) << "the next write must follow the data";
    expectHeader (juce::MemoryBlock (stream->start.data(), stream->start.size()), 1, 48000, frames);
}

// Other programs read the files without a warning: sox, and libsndfile (sndfile-info), which
// warned of the format chunk's missing extension size and of the missing "fact" chunk.
TEST (FloatWavFile, SoxAndLibsndfileReadTheHostsFilesWithoutAWarning)
{
    const auto folder = juce::File::createTempFile ("float-wav");
    ASSERT_TRUE (folder.createDirectory());

    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto file = folder.getChildFile (juce::String (channels) + "ch.wav");
        juce::AudioBuffer<float> audio (channels, 44100);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, i, 0.5f * (float) std::sin (0.01 * i * (ch + 1)));
        juce::String error;
        ASSERT_TRUE (writeFloatWavFile (file.getFullPathName(), audio, 44100.0, error)) << error;

        const auto sox = runProgram ({ "sox", "--i", file.getFullPathName() });
        EXPECT_FALSE (sox.containsIgnoreCase ("warn")) << sox;
        EXPECT_TRUE (sox.contains ("Channels       : " + juce::String (channels))) << sox;
        EXPECT_TRUE (sox.contains ("= 44100 samples")) << sox;
        EXPECT_TRUE (sox.contains ("exit code 0")) << sox;

        const auto info = runProgram ({ "sndfile-info", file.getFullPathName() });
        EXPECT_FALSE (info.contains ("***") || info.containsIgnoreCase ("should") || info.containsIgnoreCase ("warn")) << info;
        EXPECT_TRUE (info.contains ("Frames      : 44100")) << info;
        EXPECT_TRUE (info.contains ("exit code 0")) << info;
    }

    // The RF64 layout with its sizes set for a short file: readers of a real one read its gigabytes
    // to the end (sox does, even for its length alone).
    auto header = floatWavHeader (2, 48000.0, (juce::uint64) 1 << 30);
    ASSERT_EQ (id (header, 12), "ds64");
    const juce::uint64 frames = 1000, sizes[] = { floatWavHeaderBytes - 8 + frames * 8, frames * 8, frames };
    for (size_t field = 0; field < 3; ++field)
        for (size_t byte = 0; byte < 8; ++byte)
            header[20 + 8 * field + byte] = (char) (sizes[field] >> (8 * byte));
    const auto file = folder.getChildFile ("rf64.wav");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.write (header.getData(), header.getSize()) && out.writeRepeatedByte (0, frames * 8));
    }
    const auto sox = runProgram ({ "sox", "--i", file.getFullPathName() });
    EXPECT_FALSE (sox.containsIgnoreCase ("warn")) << sox;
    EXPECT_TRUE (sox.contains ("= 1000 samples")) << sox;
    const auto info = runProgram ({ "sndfile-info", file.getFullPathName() });
    EXPECT_FALSE (info.contains ("***") || info.containsIgnoreCase ("should") || info.containsIgnoreCase ("warn")) << info;
    EXPECT_TRUE (info.contains ("Frames      : 1000")) << info;

    folder.deleteRecursively();
}
