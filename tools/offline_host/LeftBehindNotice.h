#pragma once

namespace offlinehost
{
// The "error:" line that names an unfinished file the cleanup could not remove, with the
// system's reason: "error: WHAT; the unfinished file FOLDER/NAME could not be removed (REASON)",
// WHAT being "stopped (Terminated)" for a signal. Written straight to standard error, with control
// characters escaped as in every message of the host. Async-signal-safe: nothing is allocated,
// no lock is taken, so a signal handler may say it, and so may a thread that must not wait for
// standard error's lock.
void sayLeftBehind (const char* whatEnded, const char* folderText, const char* name, int error);
void sayLeftBehindAtSignal (int signal, const char* folderText, const char* name, int error);
} // namespace offlinehost
