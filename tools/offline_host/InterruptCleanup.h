#pragma once
#include <functional>
#include <string>

namespace offlinehost
{
// Files that are only ever half written (an output under its temporary name) are registered
// here while they exist. Once removeTemporariesWhenStopped() has run, whatever stops the process
// early (a signal, a fault, a failure nothing caught) removes every registered file first; the
// file that a finished output replaced is never touched.
//
// Registering, unregistering and putting a file in place hold one lock that the cleanup takes too,
// so a signal that arrives meanwhile cannot find a file half registered or already renamed.
namespace temporaryfiles
{
// Files are named by the folder they are in, held open, and their name there: the folder's path
// may change while the file is written. Where one cannot be removed, the folder is shown as
// folderText, the path it was reached by.
//
// Runs create (which makes the file and returns whether it did) and registers it if so.
bool createRegistered (int folder, const std::string& folderText, const std::string& name,
                       const std::function<bool()>& create);

// Renames the registered file to its target in the same folder and forgets it; false (errno
// kept) when the rename failed, and the file is still registered. A stop signal that arrives
// once an output is in place no longer ends the run: the work is done, and it finishes with its
// summary; a second signal ends it.
bool renameRegistered (int folder, const std::string& name, const std::string& target);

// Removes the registered file (if it is still there) and forgets it; false (errno kept) when it
// is there and could not be removed.
bool removeRegistered (int folder, const std::string& name);
} // namespace temporaryfiles

// Call first thing in main(), before any thread is started: every thread inherits its signal mask.
//
// Whichever way the process ends, a registered file that cannot be removed (its folder made
// immutable, say) is named in an "error:" line with the system's reason, as a failed write names
// it.
//
// - The signals sent to stop a process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM,
//   SIGPIPE, SIGXCPU, the real-time signals and the others whose default is to end it) are
//   blocked in every thread and taken by a thread of its own, which removes the registered
//   files and ends the process with 128 + the signal's number. SIGPIPE and SIGXFSZ that a
//   write raises go to the writing thread and stay pending there, so that write fails with
//   EPIPE or EFBIG ("File too large") and is reported as any failed write.
// - The signals a fault raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) remove
//   the registered files in a handler and then end the process as they would have, core and all.
// - An exception that nothing catches, or a thread left running, removes them, says what it was
//   in an "error:" line and ends the process with status 2.
//
// A signal the process was started with ignored (as nohup does) stays ignored. SIGKILL and
// SIGSTOP cannot be caught: after SIGKILL the temporary file stays.
void removeTemporariesWhenStopped();
} // namespace offlinehost
