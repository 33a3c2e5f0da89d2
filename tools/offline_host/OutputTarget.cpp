#include "OutputTarget.h"
#include "FileDescriptorStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace offlinehost
{
namespace
{
// The system's own bound on a chain of links.
constexpr int maxLinksFollowed = 40;

bool followLinks (juce::File& file, int& errorNumber)
{
    for (int links = 0; links <= maxLinksFollowed; ++links)
    {
        struct stat info;
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        {
            // A link to a file yet to be made leads to where it will be made.
            errorNumber = errno == ENOENT ? 0 : errno;
            return errorNumber == 0;
        }

        if (! S_ISLNK (info.st_mode))
            return true;

        char linkText[PATH_MAX];
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), linkText, sizeof (linkText) - 1);
        if (length < 0)
        {
            errorNumber = errno;
            return false;
        }

        // A relative link is read from the folder that holds it.
        file = file.getParentDirectory().getChildFile (juce::String::fromUTF8 (linkText, (int) length));
    }

    errorNumber = ELOOP;
    return false;
}
} // namespace

bool findOutputTarget (const juce::File& path, OutputTarget& target, juce::String& error)
{
    target = {};
    target.file = path;
    const auto cannotWrite = "cannot write " + path.getFullPathName() + ": ";

    int errorNumber = 0;
    if (! followLinks (target.file, errorNumber))
    {
        error = cannotWrite + systemErrorText (errorNumber);
        return false;
    }

    struct stat info;
    if (::stat (target.file.getFullPathName().toRawUTF8(), &info) != 0)
        return true; // a new file

    if (S_ISDIR (info.st_mode))
    {
        error = cannotWrite + "it is a folder";
        return false;
    }

    // Renaming over a device or a pipe would replace it with a plain file.
    if (! S_ISREG (info.st_mode))
    {
        error = cannotWrite + "it is not a regular file";
        return false;
    }

    // Replacing a file by renaming needs only the folder's permission; ask for the file's own, as
    // writing it in place would.
    if (::faccessat (AT_FDCWD, target.file.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) != 0)
    {
        error = cannotWrite + systemErrorText (errno);
        return false;
    }

    target.exists = true;
    target.mode = info.st_mode;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    return true;
}
} // namespace offlinehost
