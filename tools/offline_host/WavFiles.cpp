#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace offlinehost
{
bool readWavFile (const juce::File& file, AudioFileContents& contents, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return false;
    }

    constexpr juce::int64 maxSamples = std::numeric_limits<int>::max();
    if (reader->lengthInSamples > maxSamples || reader->numChannels == 0)
    {
        error = "unsupported WAV layout or length: " + file.getFullPathName();
        return false;
    }

    const auto numSamples = (int) reader->lengthInSamples;
    contents.sampleRate = reader->sampleRate;
    contents.audio.setSize ((int) reader->numChannels, numSamples);
    contents.audio.clear();

    if (! reader->read (&contents.audio, 0, numSamples, 0, true, true))
    {
        error = "could not read the samples of " + file.getFullPathName();
        return false;
    }

    return true;
}

FloatWavWriter::FloatWavWriter() = default;

FloatWavWriter::~FloatWavWriter()
{
    close();
}

bool FloatWavWriter::open (const juce::File& fileToWrite, int channels, double sampleRate, juce::String& error)
{
    close();
    file = fileToWrite;
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat format;
    writer.reset (format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot create a 32-bit float WAV writer for " + file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns the stream now
    return true;
}

bool FloatWavWriter::write (const juce::AudioBuffer<float>& audio, int start, int count, juce::String& error)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, start, count))
    {
        error = "write failed: " + file.getFullPathName();
        return false;
    }

    return true;
}

void FloatWavWriter::close()
{
    writer.reset(); // writes the final header
}

bool writeFloatWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio,
                        double sampleRate, juce::String& error)
{
    FloatWavWriter writer;
    return writer.open (file, audio.getNumChannels(), sampleRate, error)
           && writer.write (audio, 0, audio.getNumSamples(), error);
}
} // namespace offlinehost
