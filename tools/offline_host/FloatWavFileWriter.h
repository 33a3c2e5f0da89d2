#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

namespace offlinehost
{
// The header of a 32-bit IEEE float WAV file that holds `frames` frames: "RIFF"/"WAVE", room for
// a "ds64" chunk (a "JUNK" chunk of its size), an 18-byte "fmt " chunk (format 3, extension size
// 0), a "fact" chunk with the frames per channel, and the "data" chunk's header. Once the file
// would pass what 32-bit sizes can say, it is RF64: the room becomes the "ds64" chunk with the
// RIFF size, the data size and the frames, the 32-bit sizes read 0xFFFFFFFF, and the frames are
// left to "ds64" alone. Its size is the same whatever the length, so it is written over in place.
constexpr int floatWavHeaderBytes = 12 + (8 + 28) + (8 + 18) + (8 + 4) + 8;
juce::MemoryBlock floatWavHeader (int channels, double sampleRate, juce::uint64 frames);

// Writes 32-bit IEEE float WAV, little-endian and interleaved, to a stream that can seek back to
// rewrite the header once the length is known. JUCE's own writer leaves out the fmt extension's
// size and the "fact" chunk that non-PCM WAV files carry, and leaves the sample count of its RF64
// header at 0, which other readers warn about.
class FloatWavFileWriter : public juce::AudioFormatWriter
{
public:
    // Owns the stream (as every AudioFormatWriter does) and writes the header at once, at the
    // stream's start, where a fresh stream is.
    FloatWavFileWriter (juce::OutputStream* output, double sampleRate, int channels);

    // Floats, despite the type, as for any writer that uses floating-point data.
    bool write (const int** samples, int count) override;

    // Writes the header for what has been written so far and goes back to the end of the data.
    bool flush() override;

private:
    bool append (const void* interleavedFrames, int count);

    juce::uint64 frames = 0;
    bool failed = false;
    juce::HeapBlock<juce::uint32> interleaved;
};
} // namespace offlinehost
