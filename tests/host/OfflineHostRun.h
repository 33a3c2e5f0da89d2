#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

// The offline host run as a user runs it, on files as users have them.
namespace offlinehostrun
{
struct HostRun
{
    juce::uint32 exitCode = 0;
    juce::String out, err;

    int warningLines() const
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (err))
            count += line.startsWith ("warning:") ? 1 : 0;
        return count;
    }
};

// Runs `script` in a shell whose $0 is a file for the standard error and whose "$@" are the
// arguments; the run's standard output, standard error and status.
inline HostRun runShell (const juce::File& folder, const juce::String& script, const juce::StringArray& args)
{
    const auto errFile = folder.getChildFile ("host-stderr.txt");
    juce::StringArray command { "/bin/bash", "-c", script, errFile.getFullPathName() };
    command.addArray (args);

    juce::ChildProcess process;
    HostRun run;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "cannot start the host";
        return run;
    }
    run.out = process.readAllProcessOutput();
    process.waitForProcessToFinish (600000);
    run.exitCode = process.getExitCode();
    run.err = errFile.loadFileAsString();
    errFile.deleteFile();
    return run;
}

// Runs the host with the given arguments (after the plug-in's path) inside a shell that first
// runs `setUp` (a limit, say); `launcher` goes before the host on its command line (another user,
// say).
inline HostRun runHost (const juce::File& folder, const juce::StringArray& args, const juce::String& setUp = {},
                        const juce::String& launcher = {})
{
    juce::StringArray command { TARSINE_OFFLINE_HOST, TARSINE_VST3_PATH };
    command.addArray (args);
    command.add ("--quiet");
    return runShell (folder, setUp + "\nexec " + launcher + " \"$@\" 2>\"$0\"", command);
}

// Runs the host's --measure on the input.
inline HostRun runMeasure (const juce::File& folder, const juce::File& input)
{
    return runShell (folder, "exec \"$@\" 2>\"$0\"", { TARSINE_OFFLINE_HOST, "--measure", input.getFullPathName() });
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

inline bool isStartOf (const juce::AudioBuffer<float>& part, const juce::AudioBuffer<float>& whole)
{
    if (part.getNumChannels() != whole.getNumChannels() || part.getNumSamples() > whole.getNumSamples())
        return false;
    for (int ch = 0; ch < part.getNumChannels(); ++ch)
        if (std::memcmp (part.getReadPointer (ch), whole.getReadPointer (ch), sizeof (float) * (size_t) part.getNumSamples()) != 0)
            return false;
    return true;
}

// A fresh folder of the test's own, removed with everything in it.
struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }
    juce::StringArray names() const { return namesIn (folder); }

    static juce::StringArray namesIn (const juce::File& dir)
    {
        juce::StringArray result;
        for (const auto& file : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            result.add (file.getFileName());
        result.sort (false);
        return result;
    }

    const juce::File folder = juce::File::createTempFile ("offline-host");
};
} // namespace offlinehostrun
