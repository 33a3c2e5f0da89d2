#include "WavFiles.h"

#include <filesystem>

namespace offlinehost
{
namespace
{
std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}
} // namespace

FloatWavWriter::FloatWavWriter() = default;

FloatWavWriter::~FloatWavWriter()
{
    discard();
}

bool FloatWavWriter::open (const juce::File& targetFile, int channels, double sampleRate, juce::String& error)
{
    discard();
    target = targetFile;
    failed = false;

    if (target.isDirectory())
    {
        error = "cannot write " + target.getFullPathName() + ": it is a folder";
        return false;
    }

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto output = temporary->getFile().createOutputStream();

    if (output == nullptr)
    {
        temporary.reset();
        error = "cannot write " + target.getFullPathName() + " (cannot create a file in "
                + target.getParentDirectory().getFullPathName() + ")";
        return false;
    }

    stream = output.get();
    writer.reset (juce::WavAudioFormat().createWriterFor (output.get(), sampleRate, (unsigned int) channels, 32, {}, 0));

    if (writer == nullptr)
    {
        stream = nullptr;
        output.reset();
        discard();
        error = "cannot create a 32-bit float WAV writer for " + target.getFullPathName();
        return false;
    }

    output.release(); // the writer owns the stream now
    return true;
}

bool FloatWavWriter::write (const juce::AudioBuffer<float>& audio, int start, int count, juce::String& error)
{
    if (writer == nullptr || failed || ! writer->writeFromAudioSampleBuffer (audio, start, count))
    {
        failed = true;
        error = writeFailure();
        return false;
    }

    return true;
}

bool FloatWavWriter::finish (juce::String& error)
{
    if (writer == nullptr || failed)
    {
        error = writeFailure();
        discard();
        return false;
    }

    // The header first, then everything to disk, before the file may replace the target.
    const auto headerWritten = writer->flush();
    stream->flush();
    if (! headerWritten || stream->getStatus().failed())
    {
        failed = true;
        error = writeFailure();
        discard();
        return false;
    }

    writer.reset();
    stream = nullptr;

    std::error_code renameError;
    std::filesystem::rename (pathOf (temporary->getFile()), pathOf (target), renameError);
    if (renameError)
    {
        error = "cannot put the new file in place of " + target.getFullPathName() + ": " + renameError.message();
        discard();
        return false;
    }

    temporary.reset();
    return true;
}

void FloatWavWriter::discard()
{
    writer.reset();
    stream = nullptr;
    temporary.reset(); // deletes the file
}

juce::String FloatWavWriter::writeFailure() const
{
    auto message = "could not write " + target.getFullPathName();
    if (stream != nullptr && stream->getStatus().failed())
        return message + ": " + stream->getStatus().getErrorMessage();
    return message + " (is the disk full?)";
}

bool writeFloatWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio,
                        double sampleRate, juce::String& error)
{
    FloatWavWriter writer;
    return writer.open (file, audio.getNumChannels(), sampleRate, error)
           && writer.write (audio, 0, audio.getNumSamples(), error)
           && writer.finish (error);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    return std::filesystem::equivalent (pathOf (a), pathOf (b), error) && ! error;
}
} // namespace offlinehost
