#pragma once
#include "AccessAcl.h"

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <sys/types.h>

namespace offlinehost
{
// A folder held open, so that the file made in it and the rename that puts it in place go to
// that folder whatever its path becomes meanwhile (renamed, or too long for the system to take
// as text). It closes whatever descriptor it is given, a file's as well.
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle (int descriptor) : fd (descriptor) {}
    FolderHandle (FolderHandle&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    FolderHandle& operator= (FolderHandle&& other) noexcept;
    ~FolderHandle();

    int get() const { return fd; }

private:
    int fd = -1;
};

// The file an output replaces, found as the system finds the file a path names: its folder
// opened by the system, then any symbolic links at the name followed from the folder they
// really are in (the links stay, and lead to the new file as they would had it been written in
// place). Where the file exists already, what its owner set on it, which the new file takes over.
struct OutputTarget
{
    FolderHandle folder;
    std::string folderText; // the folder as the path and the links give it, for messages
    std::string name;       // no link
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    AccessAcl acl; // none on a file system that keeps no ACLs
};

// False with a message ("cannot write PATH: the reason", PATH as typed) when the output may not
// go there: a path the system would not open as a file to write (a folder, a trailing slash, a
// pipe, a device, a loop of links, a folder that is not there), a file that the user could not
// write in place or, in a folder with the sticky bit, could not replace, or one mounted there.
bool findOutputTarget (const juce::String& typedPath, OutputTarget& target, juce::String& error);

// Whether the input, at its path as typed, is the file the output would replace.
bool isSameFile (const juce::String& inputPath, const OutputTarget& target);
} // namespace offlinehost
