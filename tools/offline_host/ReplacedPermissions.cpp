#include "ReplacedPermissions.h"

#include <acl/libacl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace offlinehost
{
namespace
{
// The owning group's entry cut down to what the "other" entry allows.
bool narrowOwningGroupToOthers (acl_t acl)
{
    acl_entry_t entry, group = nullptr, other = nullptr;
    for (auto which = ACL_FIRST_ENTRY; ::acl_get_entry (acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag;
        if (::acl_get_tag_type (entry, &tag) != 0)
            return false;
        if (tag == ACL_GROUP_OBJ)
            group = entry;
        else if (tag == ACL_OTHER)
            other = entry;
    }

    acl_permset_t groupPermissions, otherPermissions;
    if (group == nullptr || other == nullptr || ::acl_get_permset (group, &groupPermissions) != 0
        || ::acl_get_permset (other, &otherPermissions) != 0)
        return false;

    for (const auto permission : { (acl_perm_t) ACL_READ, (acl_perm_t) ACL_WRITE, (acl_perm_t) ACL_EXECUTE })
        if (::acl_get_perm (otherPermissions, permission) != 1 && ::acl_delete_perm (groupPermissions, permission) != 0)
            return false;
    return ::acl_set_permset (group, groupPermissions) == 0;
}
} // namespace

bool takeOverPermissions (int fd, const OutputTarget& target)
{
    if (! target.exists)
        return true;

    // Only a privileged user may give a file away; any owner may give it a group they belong to.
    [[maybe_unused]] const auto given = ::fchown (fd, target.owner, target.group) == 0
                                        || ::fchown (fd, (uid_t) -1, target.group) == 0;
    struct stat now;
    if (::fstat (fd, &now) != 0)
        return false;

    const auto groupKept = now.st_gid == target.group;
    auto mode = target.mode & 07777;
    if (now.st_uid != target.owner)
        mode &= ~(mode_t) S_ISUID;
    if (! groupKept)
        mode &= ~(mode_t) S_ISGID;

    if (target.acl == nullptr) // a file system without ACLs: the permission bits are all there is
    {
        if (! groupKept)
            mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
        return ::fchmod (fd, mode) == 0;
    }

    // The ACL first, in place of any that the folder's default ACL gave the new file, so that no
    // entry of that one is let in by the bits meanwhile; then the set-ID and sticky bits, which
    // an ACL does not hold.
    const AccessAcl acl (::acl_dup (target.acl.get()));
    if (acl == nullptr || (! groupKept && ! narrowOwningGroupToOthers (acl.get())) || ::acl_set_fd (fd, acl.get()) != 0
        || ::fstat (fd, &now) != 0)
        return false;
    return ::fchmod (fd, (now.st_mode & 0777) | (mode & 07000)) == 0;
}
} // namespace offlinehost
