#include "OutputTarget.h"
#include "SystemError.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace offlinehost
{
namespace
{
// The system's own bound on a chain of links.
constexpr int maxLinksFollowed = 40;

// What a path names, where that is not a file to replace; nullptr for a regular file.
const char* kindOfNonFile (mode_t mode)
{
    if (S_ISDIR (mode))
        return "it is a folder";
    if (S_ISFIFO (mode))
        return "it is a pipe"; // renaming over it would put a plain file in its place
    if (S_ISSOCK (mode))
        return "it is a socket";
    if (! S_ISREG (mode))
        return "it is a device";
    return nullptr;
}

// The folder part of a path as the system reads it ("." where there is none, "/" at the root),
// and the last name.
void splitPath (const std::string& path, std::string& folder, std::string& name)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
    {
        folder = ".";
        name = path;
        return;
    }
    name = path.substr (slash + 1);
    const auto folderEnd = path.find_last_not_of ('/', slash);
    folder = folderEnd == std::string::npos ? "/" : path.substr (0, folderEnd + 1);
}

std::string joinPath (const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool readLinkText (int folder, const std::string& link, std::string& text)
{
    std::string buffer (PATH_MAX, '\0');
    const auto length = ::readlinkat (folder, link.c_str(), buffer.data(), buffer.size());
    if (length < 0)
        return false;
    text = buffer.substr (0, (size_t) length);
    return true;
}

// Renaming over a file needs only the folder's permission, except in a folder with the sticky
// bit (as the system's temporary folder has), where only a privileged user or the owner of the
// folder or of the file may.
bool mayReplaceIn (int folder, const struct stat& file)
{
    struct stat info;
    const auto user = ::geteuid();
    return ::fstat (folder, &info) != 0 || (info.st_mode & S_ISVTX) == 0 || user == 0 || user == info.st_uid
           || user == file.st_uid;
}

// Whether the file system marks the file with the attribute (chattr); false where it cannot tell.
bool hasAttribute (int folder, const char* name, int attribute)
{
    const auto fd = ::openat (folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const auto known = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close (fd);
    return known && (flags & attribute) != 0;
}

// Whether the file held open is the root of a mount; false where the system cannot tell.
bool isMountPoint (int file)
{
    struct statx info;
    return ::statx (file, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &info) == 0
           && (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}
} // namespace

FolderHandle& FolderHandle::operator= (FolderHandle&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);
        fd = std::exchange (other.fd, -1);
    }
    return *this;
}

FolderHandle::~FolderHandle()
{
    if (fd >= 0)
        ::close (fd);
}

bool findOutputTarget (const juce::String& typedPath, OutputTarget& target, juce::String& error)
{
    target = {};
    const auto refuse = [&] (const juce::String& why) {
        error = "cannot write " + typedPath + ": " + why;
        return false;
    };
    const auto typed = typedPath.toStdString();

    // First what the system itself finds there: it alone follows the links of /proc/self/fd and
    // /dev/stdout, which name open files, pipes and devices rather than paths.
    struct stat named;
    const auto namedExists = ::stat (typed.c_str(), &named) == 0;
    if (namedExists && kindOfNonFile (named.st_mode) != nullptr)
        return refuse (kindOfNonFile (named.st_mode));
    if (! namedExists && errno != ENOENT)
        return refuse (systemErrorText (errno));
    if (typed.empty())
    {
        error = "cannot write an empty path: " + systemErrorText (ENOENT);
        return false;
    }

    // Links are followed by hand, each from the folder it really is in (held open, so that ".."
    // in a link's text leads where the system would take it), so that the new file is made
    // beside the file it replaces and the links stay.
    auto path = typed;
    struct stat info;
    FolderHandle entry; // what is at the name, held open as it is, so that what is read of it is of one file
    for (int links = 0;; ++links)
    {
        if (path.back() == '/') // a folder's name, and there is none
            return refuse (systemErrorText (EISDIR));

        std::string folder;
        splitPath (path, folder, target.name);
        const auto from = target.folder.get() >= 0 ? target.folder.get() : AT_FDCWD;
        FolderHandle opened (::openat (from, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (opened.get() < 0)
            return refuse (systemErrorText (errno));
        target.folder = std::move (opened);
        target.folderText = folder[0] == '/' || target.folderText.empty() ? folder : joinPath (target.folderText, folder);

        entry = FolderHandle (::openat (target.folder.get(), target.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.get() < 0 || ::fstat (entry.get(), &info) != 0)
        {
            if (errno != ENOENT)
                return refuse (systemErrorText (errno));
            break; // a new file, or the one a dangling link would make
        }

        if (! S_ISLNK (info.st_mode))
        {
            target.exists = true;
            break;
        }

        std::string text;
        if (links == maxLinksFollowed)
            return refuse (systemErrorText (ELOOP));
        if (! readLinkText (target.folder.get(), target.name, text))
            return refuse (systemErrorText (errno));
        if (text.empty())
            return refuse (systemErrorText (ENOENT));
        path = text;
    }

    if (target.exists && kindOfNonFile (info.st_mode) != nullptr)
        return refuse (kindOfNonFile (info.st_mode));

    // A link's text that the system does not follow as a path (one of /proc to a deleted file).
    if (namedExists != target.exists || (target.exists && (named.st_dev != info.st_dev || named.st_ino != info.st_ino)))
        return refuse ("it leads to a file that has no path of its own to replace");

    // A file mounted there (a bind mount, as containers have them) cannot be renamed over: found
    // now, not once the render is done.
    if (target.exists && isMountPoint (entry.get()))
        return refuse ("it is a mount point, which cannot be replaced");

    // The new file is made in the target's folder, whether or not a file is there to replace, and
    // leaves it again by a rename, which a folder that only grows does not allow.
    if (::faccessat (target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return refuse (systemErrorText (errno));
    if (hasAttribute (target.folder.get(), ".", FS_APPEND_FL))
        return refuse (systemErrorText (EPERM));

    if (! target.exists)
        return true;

    // A file that may only grow cannot be replaced either (an immutable one is refused below).
    if (hasAttribute (target.folder.get(), target.name.c_str(), FS_APPEND_FL))
        return refuse (systemErrorText (EPERM));

    // Replacing a file by renaming needs only the folder's permission; ask for the file's own, as
    // writing it in place would.
    if (::faccessat (target.folder.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0)
        return refuse (systemErrorText (errno));

    if (! mayReplaceIn (target.folder.get(), info))
        return refuse (systemErrorText (EPERM));

    target.device = info.st_dev;
    target.inode = info.st_ino;
    target.mode = info.st_mode;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    if (! readAccessAcl (entry.get(), target.folder.get(), target.name, target.acl))
        return refuse ("cannot read its access control list: " + systemErrorText (errno));
    return true;
}

bool isSameFile (const juce::String& inputPath, const OutputTarget& target)
{
    struct stat info;
    return target.exists && ::stat (inputPath.toRawUTF8(), &info) == 0 && info.st_dev == target.device
           && info.st_ino == target.inode;
}
} // namespace offlinehost
