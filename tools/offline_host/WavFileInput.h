#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace offlinehost
{
// A WAV file read from disk in order, a piece at a time, so that memory does not grow with its
// length. Its length is the audio the file really holds, whatever its header says; where the two
// disagree, lengthWarning() says so in one line.
class WavFileInput
{
public:
    WavFileInput();
    ~WavFileInput();

    // False with a message when the file cannot be read as WAV audio: it is no regular file,
    // no WAV file, or one whose format, sample rate or channel count this host does not read.
    // The path is the system's to resolve, as the user typed it.
    bool open (const juce::String& path, juce::String& error);
    bool open (const juce::File& file, juce::String& error) { return open (file.getFullPathName(), error); }

    int channels() const { return numChannels; }
    double sampleRate() const { return reader->sampleRate; }
    juce::int64 frames() const { return reader->lengthInSamples; }
    double seconds() const { return (double) frames() / sampleRate(); }

    // The positions of the channels, as WAVE_FORMAT_EXTENSIBLE's channel mask gives them; 0 when
    // the file gives none.
    juce::uint32 channelMask() const { return mask; }

    // Empty when the header agrees with the audio present; otherwise one line that says where it
    // does not (its length, its block alignment), or that the file holds no audio.
    const juce::String& lengthWarning() const { return warning; }

    // Reads the next frames into dest's first channels() channels from sample 0: count of them,
    // or what is left at the end. Returns how many; -1 with a message when the file could not
    // be read (it shrank or failed under us).
    int read (juce::AudioBuffer<float>& dest, int count, juce::String& error);

private:
    class SplicedStream;

    juce::String path; // as the user typed it
    SplicedStream* stream = nullptr; // owned by the reader
    std::unique_ptr<juce::AudioFormatReader> reader;
    int numChannels = 0;
    juce::uint32 mask = 0;
    juce::int64 position = 0;
    juce::String warning;
};
} // namespace offlinehost
