#include "FloatWavFileWriter.h"

#include <cstring>

namespace offlinehost
{
namespace
{
// What a 32-bit size field holds where the real size is in the "ds64" chunk.
constexpr juce::uint64 sizeInDs64 = 0xFFFFFFFF;
constexpr juce::uint32 ds64Bytes = 28; // RIFF size, data size, frames, and an empty table's length
constexpr juce::uint16 ieeeFloatFormat = 3;

// Interleaved a piece at a time, so that a write of any length takes little memory.
constexpr int framesPerPiece = 8192;

void writeChunkHeader (juce::OutputStream& out, const char* id, juce::uint64 size)
{
    out.write (id, 4);
    out.writeInt ((int) (juce::uint32) size);
}
} // namespace

juce::MemoryBlock floatWavHeader (int channels, double sampleRate, juce::uint64 frames)
{
    const auto frameBytes = (juce::uint32) channels * 4;
    // Every frame is whole 4-byte samples: the data is never odd in length and needs no pad byte.
    const auto dataBytes = frames * frameBytes;
    const auto riffBytes = (juce::uint64) floatWavHeaderBytes - 8 + dataBytes;
    const auto rf64 = riffBytes >= sizeInDs64;

    juce::MemoryOutputStream out ((size_t) floatWavHeaderBytes);
    writeChunkHeader (out, rf64 ? "RF64" : "RIFF", rf64 ? sizeInDs64 : riffBytes);
    out.write ("WAVE", 4);

    if (rf64)
    {
        writeChunkHeader (out, "ds64", ds64Bytes);
        out.writeInt64 ((juce::int64) riffBytes);
        out.writeInt64 ((juce::int64) dataBytes);
        out.writeInt64 ((juce::int64) frames);
        out.writeInt (0);
    }
    else
    {
        writeChunkHeader (out, "JUNK", ds64Bytes);
        out.writeRepeatedByte (0, ds64Bytes);
    }

    writeChunkHeader (out, "fmt ", 18);
    out.writeShort ((short) ieeeFloatFormat);
    out.writeShort ((short) channels);
    out.writeInt ((int) (juce::uint32) sampleRate);
    out.writeInt ((int) (juce::uint32) (frameBytes * sampleRate)); // bytes per second
    out.writeShort ((short) frameBytes);                           // block alignment
    out.writeShort (32);                                           // bits per sample
    out.writeShort (0);                                            // the extension's size: none

    // RF64 keeps the frame count in "ds64"; libsndfile's RF64 reader flags a "fact" chunk as
    // unknown, so its place is kept by a "JUNK" chunk of the same size there.
    writeChunkHeader (out, rf64 ? "JUNK" : "fact", 4);
    out.writeInt (rf64 ? 0 : (int) (juce::uint32) frames);

    writeChunkHeader (out, "data", rf64 ? sizeInDs64 : dataBytes);

    jassert (out.getDataSize() == (size_t) floatWavHeaderBytes);
    return out.getMemoryBlock();
}

FloatWavFileWriter::FloatWavFileWriter (juce::OutputStream* stream, double rate, int channels)
    : AudioFormatWriter (stream, "WAV file", rate, (unsigned int) channels, 32)
{
    usesFloatingPointData = true;
    interleaved.malloc ((size_t) framesPerPiece * (size_t) channels);

    const auto header = floatWavHeader (channels, rate, 0);
    failed = output->getPosition() != 0 || ! output->write (header.getData(), header.getSize());
}

bool FloatWavFileWriter::write (const int** samples, int count)
{
    // One channel on a little-endian machine is already in the file's order and goes out as it is.
    if (numChannels == 1 && ! juce::ByteOrder::isBigEndian())
        return append (samples[0], count);

    for (int done = 0; done < count;)
    {
        const auto n = juce::jmin (framesPerPiece, count - done);
        auto* next = interleaved.get();

        // The samples' bits as they are, NaN payloads included, in little-endian order.
        for (int i = done; i < done + n; ++i)
            for (unsigned int ch = 0; ch < numChannels; ++ch)
            {
                juce::uint32 bits;
                std::memcpy (&bits, samples[ch] + i, sizeof (bits));
                *next++ = juce::ByteOrder::swapIfBigEndian (bits);
            }

        if (! append (interleaved.get(), n))
            return false;
        done += n;
    }

    return true;
}

bool FloatWavFileWriter::append (const void* interleavedFrames, int count)
{
    if (failed || ! output->write (interleavedFrames, (size_t) count * numChannels * sizeof (float)))
    {
        failed = true;
        return false;
    }

    frames += (juce::uint64) count;
    return true;
}

bool FloatWavFileWriter::flush()
{
    if (failed)
        return false;

    const auto end = output->getPosition();
    const auto header = floatWavHeader ((int) numChannels, sampleRate, frames);

    if (! output->setPosition (0) || ! output->write (header.getData(), header.getSize()) || ! output->setPosition (end))
        failed = true;

    return ! failed;
}
} // namespace offlinehost
