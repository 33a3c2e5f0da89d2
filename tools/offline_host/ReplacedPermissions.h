#pragma once
#include "OutputTarget.h"

namespace offlinehost
{
// Gives the new file, open to write, what was set on the file it replaces: its owner and group
// where the system allows it, its permission bits and its access ACL. Call after the last write:
// the system clears the set-ID bits of a file written by a user without the privilege to keep
// them. No one gains access they did not have: a set-ID bit stays only with the owner or the
// group it goes with, and a group the file could not keep is replaced by the writer's own, which
// then may do no more than everyone else could. False with errno set where it failed.
bool takeOverPermissions (int fd, const OutputTarget& target);
} // namespace offlinehost
