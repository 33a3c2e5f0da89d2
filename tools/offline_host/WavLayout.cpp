#include "WavLayout.h"

#include <cstring>

namespace offlinehost
{
namespace
{
// The format description is 16 to 40 bytes in every file seen in practice.
constexpr juce::uint32 maxFormatBytes = 1024;
constexpr juce::uint32 noLength = 0xFFFFFFFF;

// The walk reads eight bytes for each chunk and skips its body; reading the file a few pages at
// a time keeps a header of a great many small chunks quick to walk.
constexpr int scanBufferBytes = 16384;

struct ChunkHeader
{
    char id[4];
    juce::uint32 size = 0;

    bool is (const char* name) const { return std::memcmp (id, name, 4) == 0; }

    bool hasPrintableId() const
    {
        for (auto c : id)
            if (c < 0x20 || c > 0x7e)
                return false;
        return true;
    }
};

// Offsets stay within [0, fileEnd] throughout, so that no length a header gives can make a sum
// overflow.
bool readChunkHeader (juce::InputStream& in, juce::int64 at, juce::int64 fileEnd, ChunkHeader& header)
{
    char bytes[8];
    if (at < 0 || fileEnd - at < 8 || ! in.setPosition (at) || in.read (bytes, 8) != 8)
        return false;

    std::memcpy (header.id, bytes, 4);
    header.size = juce::ByteOrder::littleEndianInt (bytes + 4);
    return true;
}

// Where a chunk whose body starts at `body` and holds `size` bytes ends, after its pad byte; the
// end of the file for a size that reaches it or goes past.
juce::int64 chunkEnd (juce::int64 body, juce::uint64 size, juce::int64 fileEnd)
{
    if (body >= fileEnd || size >= (juce::uint64) (fileEnd - body))
        return fileEnd;
    return body + (juce::int64) size + (juce::int64) (size & 1);
}

// A chunk header of four printable characters and a size the file can hold.
bool readChunkHeaderThatFits (juce::InputStream& in, juce::int64 at, juce::int64 fileEnd, ChunkHeader& header)
{
    return readChunkHeader (in, at, fileEnd, header) && header.hasPrintableId()
           && header.size <= (juce::uint64) (fileEnd - at - 8);
}

// The metadata chunks that writers put after the audio. One of these names where the header says
// the audio ends is metadata even when the file was cut short inside it: audio bytes spell one
// of them hardly ever.
bool isMetadataChunkId (const ChunkHeader& header)
{
    for (const auto* id : { "LIST", "id3 ", "ID3 ", "JUNK", "junk", "PAD ", "bext", "iXML", "axml", "cue ", "smpl",
                            "inst", "acid", "PEAK", "cart", "_PMX", "DISP", "umid", "fact" })
        if (header.is (id))
            return true;
    return false;
}

// A chunk header with a printable name whose size goes past the end of the file: metadata cut
// short, where the header's lengths say that the audio ends before it.
bool cutShortChunkAt (juce::InputStream& in, juce::int64 at, juce::int64 fileEnd)
{
    ChunkHeader header;
    return readChunkHeader (in, at, fileEnd, header) && header.hasPrintableId()
           && header.size > (juce::uint64) (fileEnd - at - 8);
}

// Whether another chunk (metadata written after the audio) starts at the given offset, rather
// than more audio. Where the header's lengths were written for a file at least this long
// (headerFinal), the data length they give is the audio's, and any chunk cut short there is
// metadata; otherwise the file may have grown past them, and only a known name says so.
bool chunkStartsAt (juce::InputStream& in, juce::int64 at, juce::int64 fileEnd, bool headerFinal)
{
    ChunkHeader header;
    return readChunkHeaderThatFits (in, at, fileEnd, header)
           || (readChunkHeader (in, at, fileEnd, header) && isMetadataChunkId (header))
           || (headerFinal && cutShortChunkAt (in, at, fileEnd));
}

// Where the chunk after one of an odd size starts: after its pad byte, or, where its writer left
// the pad byte out, right after its body (only when a chunk that fits in the file starts there
// and none after the pad byte; a pad byte is 0, which starts no chunk).
juce::int64 nextChunkAfterOddBody (juce::InputStream& in, juce::int64 padded, juce::int64 fileEnd)
{
    ChunkHeader header;
    if (readChunkHeaderThatFits (in, padded, fileEnd, header))
        return padded;
    return readChunkHeaderThatFits (in, padded - 1, fileEnd, header) ? padded - 1 : padded;
}

// Metadata after the audio is a few chunks; a longer "chain" is taken for audio, so that no file
// can make the test below slow.
constexpr int longestMetadataChain = 64;

// Whether the bytes from `at` to the end of the file are plainly chunks, one after another:
// each starts where the last one's body and pad byte end, and the last ends exactly at the end
// of the file, with its pad byte or without, or with a stray byte after it (which is no more
// audio than a stray byte after the audio is), or, where lastCutShort, is cut short by it. Audio
// seldom passes even the first chunk's test, and hardly ever all of them.
bool chunksFillTheRest (juce::InputStream& in, juce::int64 at, juce::int64 fileEnd, bool lastCutShort = false)
{
    for (int chunks = 0; chunks <= longestMetadataChain; ++chunks)
    {
        if (at == fileEnd || (chunks > 0 && at == fileEnd - 1))
            return true;

        ChunkHeader header;
        if (! readChunkHeaderThatFits (in, at, fileEnd, header))
            return lastCutShort && cutShortChunkAt (in, at, fileEnd);

        const auto bodyEnd = at + 8 + (juce::int64) header.size;
        if (bodyEnd == fileEnd)
            return true;
        at = bodyEnd + (juce::int64) (header.size & 1);
    }
    return false;
}

bool isZeroByteAt (juce::InputStream& in, juce::int64 at)
{
    char byte = 1;
    return in.setPosition (at) && in.read (&byte, 1) == 1 && byte == 0;
}

// Where the audio ends, and where a chunk after it would start.
struct AudioExtent
{
    juce::int64 bytes = 0;
    juce::int64 nextChunk = 0;
};

// The audio's extent, from the length the header gives (-1 for none) and what follows it;
// headerFinal where the header's lengths were written for a file at least this long.
AudioExtent findAudioExtent (juce::InputStream& in, juce::int64 dataStart, juce::int64 declared, juce::int64 fileEnd,
                             bool headerFinal)
{
    const auto available = std::max<juce::int64> (0, fileEnd - dataStart);

    // A length of 0 or none at all is what a writer leaves that could not go back to the header:
    // the audio reaches the end of the file, unless chunks fill all of it.
    if (declared <= 0)
        return chunksFillTheRest (in, dataStart, fileEnd) ? AudioExtent { 0, dataStart } : AudioExtent { available, fileEnd };

    // Bytes past a shorter length are more audio unless another chunk starts there. Some writers
    // leave out the pad byte after audio of an odd length; the chunks after it must then reach
    // the end of the file, so that an odd length on its own cannot cut audio short.
    // After an odd length without its pad byte, what starts after the pad byte's place is the
    // middle of a chunk header, whose bytes may read as a name: a chunk cut short is looked for
    // there only behind a pad byte (which is 0).
    const auto padded = chunkEnd (dataStart, (juce::uint64) declared, fileEnd);
    if (declared >= available || padded == fileEnd)
        return { std::min (declared, available), padded }; // a pad byte alone at the end is no audio

    const auto unpadded = dataStart + declared; // inside the file: the length is shorter than what it holds
    const auto behindPadByte = padded == unpadded || isZeroByteAt (in, unpadded);
    if (chunkStartsAt (in, padded, fileEnd, headerFinal && behindPadByte))
        return { declared, padded };

    if ((declared & 1) != 0 && chunksFillTheRest (in, unpadded, fileEnd, headerFinal))
        return { declared, unpadded };

    return { available, padded };
}

// A length an RF64 file keeps in its "ds64" chunk, at the given offset in its body (0 for the
// RIFF length, 8 for the data length); -1 when it gives none.
juce::int64 readRf64Size (juce::InputStream& in, juce::int64 body, juce::uint32 size, int offset)
{
    if (size < (juce::uint32) offset + 8 || ! in.setPosition (body + offset))
        return -1;

    const auto value = in.readInt64(); // little-endian, as RIFF is
    return value > 0 ? value : -1;
}
} // namespace

bool scanWavLayout (juce::InputStream& file, WavLayout& layout, juce::String& error)
{
    layout = {};
    const auto fileEnd = file.getTotalLength();
    if (! file.setPosition (0))
    {
        error = "not a WAV file";
        return false;
    }

    juce::BufferedInputStream in (file, scanBufferBytes);
    char riff[12];

    if (in.read (riff, 12) != 12 || (std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0)
        || std::memcmp (riff + 8, "WAVE", 4) != 0)
    {
        error = "not a WAV file";
        return false;
    }

    const bool rf64 = std::memcmp (riff, "RF64", 4) == 0;
    const auto riffSizeField = juce::ByteOrder::littleEndianInt (riff + 4);
    juce::int64 riffSize = ! rf64 && riffSizeField != 0 && riffSizeField != noLength ? (juce::int64) riffSizeField : -1;
    juce::int64 rf64DataSize = -1;
    bool haveFormat = false, haveData = false;

    // Every chunk moves the walk on by eight bytes at least, so the file's length bounds it.
    for (juce::int64 at = 12; ! (haveFormat && haveData);)
    {
        ChunkHeader chunk;
        if (! readChunkHeader (in, at, fileEnd, chunk))
            break;

        const auto body = at + 8;
        at = chunkEnd (body, chunk.size, fileEnd);
        if ((chunk.size & 1) != 0 && at < fileEnd)
            at = nextChunkAfterOddBody (in, at, fileEnd);

        if (chunk.is ("ds64") && rf64)
        {
            riffSize = readRf64Size (in, body, chunk.size, 0);
            rf64DataSize = readRf64Size (in, body, chunk.size, 8);
        }
        else if (chunk.is ("fmt ") && ! haveFormat)
        {
            if (chunk.size < 16 || chunk.size > maxFormatBytes || chunk.size > fileEnd - body)
            {
                error = "the WAV file's format chunk is damaged";
                return false;
            }

            layout.formatChunk.setSize (chunk.size);
            in.setPosition (body);
            in.read (layout.formatChunk.getData(), (int) chunk.size);
            haveFormat = true;
        }
        else if (chunk.is ("data") && ! haveData)
        {
            haveData = true;
            layout.dataStart = body;
            layout.declaredBytes = chunk.size != noLength ? (juce::int64) chunk.size : rf64 ? rf64DataSize : -1;

            // A format chunk after the audio is looked for in the chunks that follow it. A RIFF length
            // that reaches the end of the file or beyond (a copy cut short) was written with the
            // data length, once the audio had ended.
            const auto headerFinal = riffSize >= 0 && riffSize >= fileEnd - 8;
            const auto extent = findAudioExtent (in, body, layout.declaredBytes, fileEnd, headerFinal);
            layout.dataBytes = extent.bytes;
            at = extent.nextChunk;
        }
    }

    if (! haveData || ! haveFormat)
    {
        if (! haveData)
            error = "the WAV file has no audio data chunk";
        else if (layout.declaredBytes <= 0 && layout.dataBytes > 0)
            error = "the WAV file has no format chunk before its audio, whose length the header does not give "
                    "(a format chunk after it cannot be found)";
        else
            error = "the WAV file has no format chunk";
        return false;
    }
    return true;
}
} // namespace offlinehost
