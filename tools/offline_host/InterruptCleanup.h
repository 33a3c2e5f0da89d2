#pragma once
#include <functional>
#include <string>

namespace offlinehost
{
// Files that are only ever half written (an output under its temporary name) are registered
// here while they exist. Once removeTemporariesOnStopSignals() has run, SIGINT, SIGTERM and SIGHUP
// remove every registered file and end the process with 128 + the signal's number; the file that
// a finished output replaced is never touched.
//
// Registering, unregistering and putting a file in place hold one lock that the cleanup takes too,
// so a signal that arrives meanwhile cannot find a file half registered or already renamed.
namespace temporaryfiles
{
// Runs create (which makes the file and returns whether it did) and registers the path if so.
bool createRegistered (const std::string& path, const std::function<bool()>& create);

// Renames the registered file to its target and forgets it; false (errno kept) when the rename
// failed, and the file is still registered.
bool renameRegistered (const std::string& path, const std::string& target);

// Removes the registered file (if it is still there) and forgets it.
void removeRegistered (const std::string& path);
} // namespace temporaryfiles

// Blocks the three signals in the calling thread, so in every thread it starts later, and has a
// thread of its own wait for them. Call first thing in main(), before any thread is started.
void removeTemporariesOnStopSignals();
} // namespace offlinehost
