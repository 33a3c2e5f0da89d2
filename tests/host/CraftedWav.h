#pragma once
#include <juce_core/juce_core.h>

#include <cmath>

// WAV files written byte by byte, so that a header can say what a test needs it to, true or not:
// 16-bit stereo PCM at 48 kHz, or a format chunk of the test's own over audio bytes it gives. In
// the former, frame i of every file holds the same samples, so a file that holds fewer frames
// holds the start of one that holds more.
namespace craftedwav
{
constexpr int rate = 48000;
constexpr int channels = 2;
constexpr int frameBytes = 4;

inline juce::int16 sampleAt (juce::int64 frame, int channel)
{
    const auto t = (double) frame / rate;
    const auto level = 0.1 + 0.4 * std::abs (std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t));
    return (juce::int16) std::lround (32767.0 * level
                                      * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * channel) * t));
}

struct Layout
{
    Layout (juce::int64 frames = 0, juce::int64 dataSize = -1, bool isRf64 = false, juce::MemoryBlock after = {})
        : framesPresent (frames), dataSizeField (dataSize), rf64 (isRf64), trailing (std::move (after))
    {
    }

    juce::int64 framesPresent = 0;
    juce::int64 dataSizeField = -1;  // -1: the true size of the audio present
    bool rf64 = false;               // the data size in a "ds64" chunk
    juce::MemoryBlock trailing;      // bytes after the audio
};

inline void writeFile (const juce::File& file, const Layout& layout)
{
    const auto dataBytes = layout.framesPresent * frameBytes;
    const auto dataField = layout.dataSizeField >= 0 ? layout.dataSizeField : dataBytes;
    const auto ds64Bytes = layout.rf64 ? 8 + 28 : 0;
    const auto riffBytes = 4 + ds64Bytes + 8 + 16 + 8 + dataBytes + (juce::int64) layout.trailing.getSize();

    juce::MemoryOutputStream out;
    out.write (layout.rf64 ? "RF64" : "RIFF", 4);
    out.writeInt (layout.rf64 ? -1 : (int) (juce::uint32) riffBytes);
    out.write ("WAVE", 4);
    if (layout.rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (riffBytes);
        out.writeInt64 (dataField);
        out.writeInt64 (dataField / frameBytes);
        out.writeInt (0);
    }
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * frameBytes);
    out.writeShort ((short) frameBytes);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (layout.rf64 ? -1 : (int) (juce::uint32) dataField);
    for (juce::int64 i = 0; i < layout.framesPresent; ++i)
        for (int ch = 0; ch < channels; ++ch)
            out.writeShort (sampleAt (i, ch));
    out << layout.trailing;

    file.replaceWithData (out.getData(), out.getDataSize());
}

inline juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

// A format chunk written field by field, true or not. Tag 0xFFFE (WAVE_FORMAT_EXTENSIBLE) adds
// the extension: the valid bits and a sub-format GUID whose first two bytes are subFormat.
struct Format
{
    int tag = 1;
    int channels = 2;
    juce::uint32 rate = 48000;
    int blockAlign = 4;
    int bitsPerSample = 16;
    int validBits = 0;
    int subFormat = 1;
};

inline juce::MemoryBlock formatChunk (const Format& format)
{
    const bool extensible = format.tag == 0xFFFE;
    juce::MemoryOutputStream out;
    out.write ("fmt ", 4);
    out.writeInt (extensible ? 40 : 16);
    out.writeShort ((short) format.tag);
    out.writeShort ((short) format.channels);
    out.writeInt ((int) format.rate);
    out.writeInt ((int) (format.rate * (juce::uint32) format.blockAlign));
    out.writeShort ((short) format.blockAlign);
    out.writeShort ((short) format.bitsPerSample);
    if (extensible)
    {
        out.writeShort (22);
        out.writeShort ((short) format.validBits);
        out.writeInt (3); // front left and right
        out.writeShort ((short) format.subFormat);
        out.write ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    }
    return out.getMemoryBlock();
}

// A RIFF WAVE file of the given chunks (a format chunk among them, or not) and then a data chunk
// that holds the given audio bytes.
inline void writeFile (const juce::File& file, const juce::MemoryBlock& chunksBeforeAudio, const juce::MemoryBlock& audio)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + chunksBeforeAudio.getSize() + 8 + audio.getSize()));
    out.write ("WAVE", 4);
    out << chunksBeforeAudio;
    out.write ("data", 4);
    out.writeInt ((int) audio.getSize());
    out << audio;
    file.replaceWithData (out.getData(), out.getDataSize());
}

// A RIFF WAVE file of the given chunks, then a data chunk whose size field says dataSizeField
// (the true size when -1) over the given audio bytes, then the given bytes after them: a pad
// byte is there only if `after` begins with one.
inline void writeFile (const juce::File& file, const juce::MemoryBlock& chunksBeforeAudio, const juce::MemoryBlock& audio,
                       juce::int64 dataSizeField, const juce::MemoryBlock& after)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + chunksBeforeAudio.getSize() + 8 + audio.getSize() + after.getSize()));
    out.write ("WAVE", 4);
    out << chunksBeforeAudio;
    out.write ("data", 4);
    out.writeInt ((int) (juce::uint32) (dataSizeField >= 0 ? dataSizeField : (juce::int64) audio.getSize()));
    out << audio << after;
    file.replaceWithData (out.getData(), out.getDataSize());
}

// A chunk of the given ID over the given body, with its pad byte where the body's size is odd;
// the size field says sizeField where that is given.
inline juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, juce::int64 sizeField = -1)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) (juce::uint32) (sizeField >= 0 ? sizeField : (juce::int64) body.getSize()));
    out << body;
    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

// A chunk of metadata that some writers put after the audio: the name of the software that wrote
// the file, as the LIST chunk's INFO list gives it.
inline juce::MemoryBlock listChunk (const juce::String& software = {})
{
    juce::MemoryOutputStream info;
    info.write ("INFO", 4);
    info << chunk ("ISFT", juce::MemoryBlock (software.toRawUTF8(), software.getNumBytesAsUTF8()));
    return chunk ("LIST", info.getMemoryBlock());
}
} // namespace craftedwav
