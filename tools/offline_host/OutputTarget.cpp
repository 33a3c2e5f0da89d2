#include "OutputTarget.h"
#include "SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace offlinehost
{
namespace
{
// The system's own bound on a chain of links.
constexpr int maxLinksFollowed = 40;

// Follows the links at the path to the file they lead to (one yet to be made, for a link to
// nothing); false after more links than the system itself would follow, as in a loop.
bool followLinks (juce::File& file)
{
    for (int links = 0; links <= maxLinksFollowed; ++links)
    {
        if (! file.isSymbolicLink())
            return true;
        file = file.getLinkedTarget(); // a relative link is read from the folder that holds it
    }
    return false;
}
} // namespace

bool findOutputTarget (const juce::File& path, OutputTarget& target, juce::String& error)
{
    target = {};
    target.file = path;
    const auto cannotWrite = "cannot write " + path.getFullPathName() + ": ";

    if (! followLinks (target.file))
    {
        error = cannotWrite + systemErrorText (ELOOP);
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
