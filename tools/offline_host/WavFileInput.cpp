#include "WavFileInput.h"
#include "FileDescriptorInputStream.h"
#include "SystemError.h"
#include "SampleRateRange.h"
#include "WavFormat.h"
#include "WavLayout.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace offlinehost
{
// The file as the framework's WAV reader is to see it: a plain header of its own, with a plain
// format chunk for the file's samples and the length of the audio really present, then that
// audio, read from the file as it is asked for.
class WavFileInput::SplicedStream : public juce::InputStream
{
public:
    SplicedStream (juce::MemoryBlock headerBytes, std::unique_ptr<FileDescriptorInputStream> source,
                   juce::int64 dataStartInFile, juce::int64 dataBytesInFile)
        : header (std::move (headerBytes)), file (std::move (source)), dataStart (dataStartInFile),
          total ((juce::int64) header.getSize() + dataBytesInFile)
    {
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, total, newPosition);
        return true;
    }

    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<char*> (destination);
        const auto headerSize = (juce::int64) header.getSize();
        int done = 0;

        if (position < headerSize)
        {
            const auto n = (int) std::min<juce::int64> (bytes, headerSize - position);
            std::memcpy (out, static_cast<const char*> (header.getData()) + position, (size_t) n);
            position += n;
            done = n;
        }

        const auto wanted = (int) std::min<juce::int64> (bytes - done, total - position);
        if (wanted > 0)
        {
            const auto at = dataStart + position - headerSize;
            const auto got = file->getPosition() == at || file->setPosition (at) ? file->read (out + done, wanted) : 0;
            if (got < wanted)
                fileFellShort = true;
            position += juce::jmax (0, got);
            done += juce::jmax (0, got);
        }

        return done;
    }

    bool fileFellShort = false;

private:
    const juce::MemoryBlock header;
    const std::unique_ptr<FileDescriptorInputStream> file;
    const juce::int64 dataStart;
    const juce::int64 total;
    juce::int64 position = 0;
};

namespace
{
// No file made for listening has more channels than this, and a damaged header's count could
// take all memory.
constexpr juce::uint32 maximumChannels = 256;

// "-", or a path whose last name is "-": what other tools take for standard input. The path is
// looked at as bytes, which need not be UTF-8.
bool namesStandardInput (const juce::String& path)
{
    const auto typed = path.toStdString();
    return typed == "-" || (typed.size() >= 2 && typed.compare (typed.size() - 2, 2, "/-") == 0);
}

// Only a regular file is read: finding the audio and its length means moving about in the
// file, and opening a pipe that has no writer waits for one. The type is looked at before
// anything is opened, so that this cannot wait.
bool isRegularFile (const juce::String& path, juce::String& error)
{
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        // A file taken for a folder on the way ("in.wav/") is there, so not "not found".
        if (errno != ENOENT)
            error = "cannot open " + path + ": " + systemErrorText (errno);
        else if (namesStandardInput (path))
            error = "input file not found: " + path + " (standard input is not read; the input must be a regular file)";
        else
            error = "input file not found: " + path;
        return false;
    }

    if (S_ISREG (info.st_mode))
        return true;

    if (S_ISDIR (info.st_mode))
        error = path + " is a folder; the input must be a regular file";
    else if (S_ISFIFO (info.st_mode))
        error = path + " is a pipe; the input must be a regular file (pipes are not read)";
    else
        error = path + " is " + (S_ISSOCK (info.st_mode) ? "a socket" : "a device") + "; the input must be a regular file";
    return false;
}

// Whether the host reads audio of this format, and how; the reason it does not otherwise.
bool chooseReadableDecoding (const WavFormat& format, SampleDecoding& decoding, juce::String& why)
{
    if (format.channels == 0 || format.channels > maximumChannels)
    {
        why = "the file has " + juce::String (format.channels) + " channels"
              + (format.channels == 0 ? juce::String() : "; this host reads at most " + juce::String (maximumChannels));
        return false;
    }

    if (format.sampleRate < minimumSampleRate || format.sampleRate > maximumSampleRate)
    {
        why = "the sample rate " + juce::String (format.sampleRate) + " Hz is outside the range this host reads ("
              + juce::String ((int) minimumSampleRate) + " to " + juce::String ((int) maximumSampleRate) + " Hz)";
        return false;
    }

    juce::String formatName;
    if (! chooseDecoding (format, decoding, formatName))
    {
        why = "the sample format is " + formatName + ", which this host does not read (it reads PCM of up to 32 bits and 32-bit float)";
        return false;
    }

    return true;
}

// A plain header that has the framework's reader decode the audio as chosen.
juce::MemoryBlock plainHeader (const WavLayout& layout, const juce::MemoryBlock& formatChunk)
{
    constexpr juce::int64 largestField = 0xFFFFFFFF;
    const auto formatBytes = (juce::int64) formatChunk.getSize();
    const auto riffBytes = 4 + 8 + formatBytes + (formatBytes & 1) + 8 + layout.dataBytes;

    // Past 4 GiB the sizes do not fit; the reader's length is set from the layout instead.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (juce::uint32) std::min (riffBytes, largestField));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt ((int) formatBytes);
    out << formatChunk;
    if ((formatBytes & 1) != 0)
        out.writeByte (0);
    out.write ("data", 4);
    out.writeInt ((int) (juce::uint32) std::min (layout.dataBytes, largestField));
    return out.getMemoryBlock();
}

juce::String framesAndSeconds (juce::int64 frames, double sampleRate)
{
    return juce::String (frames) + " frames (" + juce::String ((double) frames / sampleRate, 2) + " s)";
}

// An empty render or measurement is no answer without a reason, so one that a header does not
// already explain is named as such.
constexpr const char* noAudio = "the file holds no audio";

juce::String describeLengthMismatch (const WavLayout& layout, int frameBytes, double sampleRate)
{
    const auto frames = layout.dataBytes / frameBytes;

    // Zero and 0xFFFFFFFF are what a writer leaves when it cannot go back to the header.
    if (layout.declaredBytes <= 0)
        return frames > 0 ? "the header gives no length for the audio; taking the " + framesAndSeconds (frames, sampleRate)
                                + " the file holds"
                          : noAudio;

    const auto declaredFrames = layout.declaredBytes / frameBytes;
    if (declaredFrames == frames)
        return frames > 0 ? juce::String() : noAudio;

    return "the header gives " + framesAndSeconds (declaredFrames, sampleRate) + " of audio, the file holds "
           + framesAndSeconds (frames, sampleRate) + "; taking what is there";
}

juce::String countOf (juce::uint32 count, const char* thing)
{
    return juce::String (count) + " " + thing + (count == 1 ? "" : "s");
}

// A block alignment that is not the frame the samples are read in: what was taken instead.
juce::String describeBlockAlignMismatch (const WavFormat& format, const SampleDecoding& decoding)
{
    if (format.blockAlign == decoding.frameBytes())
        return {};

    return "the block alignment of " + countOf (format.blockAlign, "byte") + " does not fit "
           + countOf (format.channels, "channel") + " of " + juce::String (format.bitsPerSample) + "-bit samples; reading "
           + countOf (decoding.containerBytes, "byte") + " per sample";
}

// What the header says that the reading does not follow, in one line; empty when nothing.
juce::String describeHeaderMismatch (const WavFormat& format, const SampleDecoding& decoding, const WavLayout& layout,
                                     double sampleRate)
{
    const auto length = describeLengthMismatch (layout, (int) decoding.frameBytes(), sampleRate);
    const auto blockAlign = describeBlockAlignMismatch (format, decoding);
    return length.isEmpty() ? blockAlign : blockAlign.isEmpty() ? length : length + "; and " + blockAlign;
}
} // namespace

WavFileInput::WavFileInput() = default;
WavFileInput::~WavFileInput() = default;

bool WavFileInput::open (const juce::String& pathToRead, juce::String& error)
{
    path = pathToRead;
    reader.reset();
    numChannels = 0;
    mask = 0;
    position = 0;
    warning.clear();

    if (! isRegularFile (path, error))
        return false;

    auto source = std::make_unique<FileDescriptorInputStream> (path);
    if (source->failedToOpen())
    {
        error = "cannot open " + path + ": " + systemErrorText (source->errorNumber());
        return false;
    }

    WavLayout layout;
    WavFormat format;
    juce::String why;
    if (! scanWavLayout (*source, layout, why) || ! parseWavFormat (layout.formatChunk, format))
    {
        error = "not a readable WAV file: " + path + " (" + (why.isNotEmpty() ? why : "the WAV file's format chunk is damaged") + ")";
        return false;
    }

    SampleDecoding decoding;
    if (! chooseReadableDecoding (format, decoding, why))
    {
        error = "cannot read " + path + ": " + why;
        return false;
    }

    auto spliced = std::make_unique<SplicedStream> (plainHeader (layout, plainFormatChunk (decoding, format.sampleRate)),
                                                    std::move (source), layout.dataStart, layout.dataBytes);
    stream = spliced.get();
    reader.reset (juce::WavAudioFormat().createReaderFor (spliced.release(), true));

    if (reader == nullptr || reader->numChannels != format.channels)
    {
        reader.reset();
        error = "not a readable WAV file: " + path + " (unsupported sample format)";
        return false;
    }

    numChannels = (int) format.channels;
    mask = format.channelMask;
    const auto frameBytes = (int) decoding.frameBytes();
    reader->lengthInSamples = layout.dataBytes / frameBytes;
    warning = describeHeaderMismatch (format, decoding, layout, reader->sampleRate);
    return true;
}

int WavFileInput::read (juce::AudioBuffer<float>& dest, int count, juce::String& error)
{
    const auto n = (int) std::min<juce::int64> (count, frames() - position);
    if (n <= 0)
        return 0;

    reader->read (&dest, 0, n, position, true, true);
    position += n;

    if (stream->fileFellShort)
    {
        error = "could not read " + path + " to its end (it became shorter or failed while it was read)";
        return -1;
    }

    return n;
}
} // namespace offlinehost
