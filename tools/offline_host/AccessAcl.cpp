#include "AccessAcl.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace offlinehost
{
bool readAccessAcl (int file, int folder, const std::string& name, AccessAcl& acl)
{
    // A descriptor that only locates a file cannot be read from; its link in /proc leads to the
    // file itself, whatever the user may do with it.
    const auto located = "/proc/self/fd/" + std::to_string (file);
    acl.reset (::acl_get_file (located.c_str(), ACL_TYPE_ACCESS));

    // Without /proc, through a descriptor opened to read, which needs the permission to.
    if (acl == nullptr && errno == ENOENT)
    {
        const auto readable = ::openat (folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (readable < 0)
            return false;
        acl.reset (::acl_get_fd (readable));
        const auto error = errno;
        ::close (readable);
        errno = error;
    }

    return acl != nullptr || errno == ENOTSUP || errno == ENOSYS;
}
} // namespace offlinehost
