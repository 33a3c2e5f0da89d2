/*
 * Reads a file through a descriptor, with pread at a position the stream keeps itself, so the
 * descriptor's own offset is never used or moved. The errno of a failed open is kept for the
 * caller.
 */
#include "FileDescriptorInputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace offlinehost
{
// fd is declared before openError, so errno is read straight after open, before anything else can
// change it.
FileDescriptorInputStream::FileDescriptorInputStream (const juce::String& path)
    : fd (::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC)), openError (fd < 0 ? errno : 0)
{
}

FileDescriptorInputStream::~FileDescriptorInputStream()
{
    if (fd >= 0)
        ::close (fd);
}

juce::int64 FileDescriptorInputStream::getTotalLength()
{
    struct stat info;
    // Gives 0 when the file is not open or fstat fails, so isExhausted then reports true at any
    // position.
    return fd >= 0 && ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
}

int FileDescriptorInputStream::read (void* destination, int bytes)
{
    auto* out = static_cast<char*> (destination);
    int done = 0;
    while (fd >= 0 && done < bytes)
    {
        // A short read stops at the end of the file or on an error other than EINTR, and the bytes
        // read so far are returned.
        const auto got = ::pread (fd, out + done, (size_t) (bytes - done), (off_t) position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (int) got;
        position += got;
    }
    return done;
}

bool FileDescriptorInputStream::setPosition (juce::int64 newPosition)
{
    // A negative position becomes 0. A position past the end is allowed, and read then returns 0.
    position = juce::jmax ((juce::int64) 0, newPosition);
    return fd >= 0;
}
} // namespace offlinehost
