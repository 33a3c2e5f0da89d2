#include "WavFormat.h"

namespace offlinehost
{
namespace
{
constexpr size_t plainFormatBytes = 16;
constexpr size_t extensibleFormatBytes = 40;
constexpr juce::uint32 widestContainerBytes = 4;

// The width of each sample's container in bytes. PCM samples of 8 bits or fewer are unsigned
// bytes, which no writer puts in wider containers, so they take one byte whatever the block
// alignment says. Wider ones take the block alignment's share where it agrees with the channels
// (a whole number of bytes for each, enough for the bits); a header whose block alignment is
// wrong still gives the bits, rounded up to whole bytes.
juce::uint32 containerBytes (const WavFormat& format)
{
    if (format.tag == WavFormat::pcmTag && format.bitsPerSample <= 8)
        return 1;

    if (format.channels != 0 && format.blockAlign != 0 && format.blockAlign % format.channels == 0)
    {
        const auto share = format.blockAlign / format.channels;
        if (share * 8 >= format.bitsPerSample)
            return share;
    }

    return (format.bitsPerSample + 7) / 8;
}

juce::String hex (juce::uint16 tag)
{
    return "0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4);
}

// Nothing when the samples fill their containers; PCM decoded as its containers needs the
// containers named where they are wider.
juce::String inContainers (juce::uint32 bits, juce::uint32 bytes)
{
    return bits == 8 * bytes ? juce::String() : " in " + juce::String (8 * bytes) + "-bit containers";
}

juce::String codedFormatName (const WavFormat& format)
{
    const auto tag = format.extensible ? "WAVE_FORMAT_EXTENSIBLE sub-format " + hex (format.tag)
                                       : "format tag " + hex (format.tag);
    switch (format.tag)
    {
        case 0x0002: return "ADPCM (" + tag + ")";
        case 0x0006: return "A-law (" + tag + ")";
        case 0x0007: return "mu-law (" + tag + ")";
        case 0x0011: return "IMA ADPCM (" + tag + ")";
        case 0x0050: return "MPEG (" + tag + ")";
        case 0x0055: return "MPEG layer 3 (" + tag + ")";
        default: return "unknown (" + tag + ")";
    }
}
} // namespace

bool parseWavFormat (const juce::MemoryBlock& chunk, WavFormat& format)
{
    format = {};
    if (chunk.getSize() < plainFormatBytes)
        return false;

    const auto* bytes = static_cast<const char*> (chunk.getData());
    format.tag = juce::ByteOrder::littleEndianShort (bytes);
    format.channels = juce::ByteOrder::littleEndianShort (bytes + 2);
    format.sampleRate = juce::ByteOrder::littleEndianInt (bytes + 4);
    format.blockAlign = juce::ByteOrder::littleEndianShort (bytes + 12);
    format.bitsPerSample = juce::ByteOrder::littleEndianShort (bytes + 14);

    if (format.tag != WavFormat::extensibleTag)
        return true;

    if (chunk.getSize() < extensibleFormatBytes)
        return false;

    format.extensible = true;
    format.validBits = juce::ByteOrder::littleEndianShort (bytes + 18);
    format.channelMask = juce::ByteOrder::littleEndianInt (bytes + 20);
    format.tag = juce::ByteOrder::littleEndianShort (bytes + 24);
    return true;
}

bool chooseDecoding (const WavFormat& format, SampleDecoding& decoding, juce::String& formatName)
{
    const auto bits = format.bitsPerSample;
    const auto bytes = containerBytes (format);
    decoding = { format.tag == WavFormat::floatTag, bytes, format.channels };

    if (format.tag == WavFormat::floatTag)
    {
        if (bits == 32 && bytes == 4)
            return true;

        formatName = bits == 64 && bytes == 8 ? juce::String ("64-bit float")
                                              : "float with " + juce::String (bits) + " bits" + inContainers (bits, bytes);
        return false;
    }

    if (format.tag == WavFormat::pcmTag)
    {
        if (bits > 0 && bytes <= widestContainerBytes)
            return true;

        const auto valid = format.validBits > 0 && format.validBits < bits ? format.validBits : bits;
        formatName = bits == 0 ? juce::String ("PCM with 0 bits per sample")
                               : juce::String (valid) + "-bit PCM" + inContainers (valid, bytes);
        return false;
    }

    formatName = codedFormatName (format);
    return false;
}

juce::MemoryBlock plainFormatChunk (const SampleDecoding& decoding, juce::uint32 sampleRate)
{
    juce::MemoryOutputStream out;
    out.writeShort ((short) (decoding.isFloat ? WavFormat::floatTag : WavFormat::pcmTag));
    out.writeShort ((short) decoding.channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * decoding.frameBytes()));
    out.writeShort ((short) decoding.frameBytes());
    out.writeShort ((short) (8 * decoding.containerBytes));
    return out.getMemoryBlock();
}
} // namespace offlinehost
