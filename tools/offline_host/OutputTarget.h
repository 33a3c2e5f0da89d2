#pragma once
#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace offlinehost
{
// The file an output replaces: the one the path names, through any symbolic links (the links
// stay and lead to the new file, as they would had it been written in place), and, where it
// exists already, what its owner set on it, which the new file takes over.
struct OutputTarget
{
    juce::File file; // links followed
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// False with a message ("cannot write …: the reason") when the output may not go there: a path
// that names a folder or something other than a file, or a file that the user could not write
// in place.
bool findOutputTarget (const juce::File& path, OutputTarget& target, juce::String& error);
} // namespace offlinehost
