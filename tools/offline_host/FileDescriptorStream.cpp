#include "FileDescriptorStream.h"
#include "SystemError.h"

#include <cerrno>
#include <unistd.h>

namespace offlinehost
{
FileDescriptorStream::FileDescriptorStream (int fileDescriptor) : fd (fileDescriptor) {}

FileDescriptorStream::~FileDescriptorStream()
{
    close();
}

bool FileDescriptorStream::write (const void* data, size_t bytes)
{
    if (failed() || fd < 0)
        return false;

    auto* next = static_cast<const char*> (data);
    while (bytes > 0)
    {
        const auto done = ::write (fd, next, bytes);
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            fail (errno);
            return false;
        }

        // A call that moves nothing and reports nothing would otherwise loop for ever.
        if (done == 0)
        {
            fail (EIO);
            return false;
        }

        next += done;
        bytes -= (size_t) done;
        position += done;
    }

    return true;
}

bool FileDescriptorStream::setPosition (juce::int64 newPosition)
{
    if (failed() || fd < 0)
        return false;

    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        fail (errno);
        return false;
    }

    position = newPosition;
    return true;
}

void FileDescriptorStream::flush()
{
    if (fd >= 0 && ::fsync (fd) != 0 && errno != EINVAL) // EINVAL: a device that keeps nothing
        fail (errno);
}

bool FileDescriptorStream::close()
{
    if (fd < 0)
        return ! failed();

    // Some file systems report a failed write only here; the descriptor is gone either way.
    if (::close (fd) != 0 && errno != EINTR)
        fail (errno);
    fd = -1;
    return ! failed();
}

juce::String FileDescriptorStream::errorMessage() const
{
    return failed() ? systemErrorText (errorNumber) : juce::String();
}

void FileDescriptorStream::fail (int error)
{
    if (errorNumber == 0)
        errorNumber = error;
}
} // namespace offlinehost
