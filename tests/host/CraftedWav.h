#pragma once
#include <juce_core/juce_core.h>

#include <cmath>

// 16-bit stereo PCM WAV files at 48 kHz written byte by byte, so that a header can say what a
// test needs it to, true or not. Frame i of every file holds the same samples, so a file that
// holds fewer frames holds the start of one that holds more.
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

// A chunk of metadata that some writers put after the audio.
inline juce::MemoryBlock listChunk()
{
    juce::MemoryOutputStream out;
    out.write ("LIST", 4);
    out.writeInt (12);
    out.write ("INFOISFT", 8);
    out.writeInt (0);
    return out.getMemoryBlock();
}
} // namespace craftedwav
