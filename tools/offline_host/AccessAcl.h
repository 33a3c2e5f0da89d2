#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <sys/acl.h>

namespace offlinehost
{
struct AclRelease
{
    void operator() (acl_t acl) const { acl_free (acl); }
};

// A file's access ACL: what its owner, its group, the users and groups it names and everyone else
// may do with it. Its permission bits alone are an ACL too, of three entries.
using AccessAcl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclRelease>;

// The access ACL of `file`, a descriptor that needs only to locate it (O_PATH), which is `name`
// in `folder`. True and empty on a file system that keeps no ACLs; false with errno set where the
// ACL cannot be read.
bool readAccessAcl (int file, int folder, const std::string& name, AccessAcl& acl);
} // namespace offlinehost
