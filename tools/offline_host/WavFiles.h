#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include "FileDescriptorStream.h"
#include "OutputTarget.h"

#include <memory>
#include <string>

namespace offlinehost
{
// Writes a 32-bit float WAV file piece by piece, the audio in order. The file is written under
// a hidden temporary name beside its target and takes the target's place only once it is
// complete, so a write that fails, or a render that stops, leaves the target as it was. The new
// file keeps what was set on the one it replaces (permissions and access ACL, owner and group
// where allowed), and a symbolic link at the path leads to it: the file the link names is the
// one replaced.
class FloatWavWriter
{
public:
    FloatWavWriter();
    ~FloatWavWriter(); // discards a file that was not finished

    // Starts the file at the path as the user typed it; false with a message when it cannot be
    // written there, or when the file there is one the user could not write in place.
    bool open (const juce::String& path, int channels, double sampleRate, juce::String& error);

    // The same, for the target already found for that path (checked before the work began).
    bool open (const juce::String& path, OutputTarget target, int channels, double sampleRate, juce::String& error);

    // Appends samples [start, start + count) of every channel; false with a message on failure,
    // and every later call fails too.
    bool write (const juce::AudioBuffer<float>& audio, int start, int count, juce::String& error);

    // Completes the header, brings the file to disk and puts it in the target's place; false
    // with a message when any of it failed, and the target is then as it was.
    bool finish (juce::String& error);

    // Gives the file up instead of finishing it: the unfinished file is removed and the target
    // stays as it was. Where the file cannot be removed, a note that names what is left.
    juce::String discard();

private:
    bool giveUp (juce::String& error); // false, with the reason and what was left behind
    juce::String writeFailure() const;

    juce::String name;      // as the user typed it
    OutputTarget target;    // the file it names, which the new file replaces
    std::string temporary;  // the new file's name beside it until it takes the target's place
    std::unique_ptr<juce::AudioFormatWriter> writer;
    FileDescriptorStream* stream = nullptr; // owned by the writer
    bool failed = false;
};

// Writes 32-bit float WAV, a piece at a time; returns false with a message on failure.
bool writeFloatWavFile (const juce::String& path, const juce::AudioBuffer<float>& audio,
                        double sampleRate, juce::String& error);
} // namespace offlinehost
