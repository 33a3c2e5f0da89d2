#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// The fields of a WAV file's "fmt " chunk, as the file gives them.
struct WavFormat
{
    static constexpr juce::uint16 pcmTag = 0x0001;
    static constexpr juce::uint16 floatTag = 0x0003;
    static constexpr juce::uint16 extensibleTag = 0xFFFE;

    // For WAVE_FORMAT_EXTENSIBLE, the sub-format's tag: the first two bytes of its GUID.
    juce::uint16 tag = 0;
    bool extensible = false;
    juce::uint32 channels = 0;
    juce::uint32 sampleRate = 0;
    juce::uint32 blockAlign = 0;
    juce::uint32 bitsPerSample = 0;
    // The bits that carry the sample, of bitsPerSample; only WAVE_FORMAT_EXTENSIBLE gives them
    // apart, and 0 there means all of them.
    juce::uint32 validBits = 0;
    // Which loudspeaker each channel feeds, one bit for each position in order; only
    // WAVE_FORMAT_EXTENSIBLE gives it, and 0 there means none is given.
    juce::uint32 channelMask = 0;
};

// False when the chunk is too short for the fields its format tag calls for.
bool parseWavFormat (const juce::MemoryBlock& chunk, WavFormat& format);

// Samples the framework's WAV reader decodes: PCM in containers of 1 to 4 bytes, whose low bits
// may be padding, or 32-bit float, packed frame after frame.
struct SampleDecoding
{
    bool isFloat = false;
    juce::uint32 containerBytes = 0;
    juce::uint32 channels = 0;

    juce::uint32 frameBytes() const { return channels * containerBytes; }
};

// How the samples of the given format are decoded; false with the format named ("64-bit float",
// "A-law", "format tag 0x1234"...) when this host cannot decode it. The channels must be nonzero.
bool chooseDecoding (const WavFormat& format, SampleDecoding& decoding, juce::String& formatName);

// The body of a plain format chunk (PCM or float, of the containers' width) that has the
// framework's reader decode the samples as chosen.
juce::MemoryBlock plainFormatChunk (const SampleDecoding& decoding, juce::uint32 sampleRate);
} // namespace offlinehost
