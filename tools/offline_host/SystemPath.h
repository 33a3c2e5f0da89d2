#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// A file or folder that exists, as the framework's file classes are to be given it: by the
// system's canonical path, its links followed from where they really are (a canonical path holds
// no ".", ".." or "//", which those classes read as text). Those classes read a path as UTF-8 and
// change any byte that is not, so where the canonical path is not UTF-8 its folder is held open
// and the file named through it (/proc/self/fd/N/NAME), which the system leads to the same file.
class FrameworkPath
{
public:
    FrameworkPath() = default;
    FrameworkPath (const FrameworkPath&) = delete;
    FrameworkPath& operator= (const FrameworkPath&) = delete;
    ~FrameworkPath();

    // Finds the file at the path as typed; false with errno set where there is none, or EILSEQ
    // where the file's own name is not UTF-8, which no path given to the framework can get round.
    bool find (const juce::String& typedPath);

    const juce::File& file() const { return frameworkFile; }

private:
    juce::File frameworkFile;
    int folder = -1;
};
} // namespace offlinehost
