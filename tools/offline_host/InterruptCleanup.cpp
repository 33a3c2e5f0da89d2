#include "InterruptCleanup.h"
#include "LeftBehindNotice.h"
#include "UnexpectedFailure.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace offlinehost
{
namespace
{
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

using RegisteredFile = std::pair<int, std::string>; // its folder, held open, and its name there

// Each file, and its folder as the messages show it.
std::map<RegisteredFile, std::string>& registered()
{
    static std::map<RegisteredFile, std::string> files;
    return files;
}

// Set once an output has taken its target's place: a stop signal then lets the run finish.
bool outputInPlace = false;

// The registered files again, where a signal handler can read them: it may take no lock and
// allocate nothing. Written under the registry's lock; a slot is marked in use only once its
// name is complete, and marked free before the name changes. The host writes one file at a time,
// so a few slots are plenty.
struct SignalSafeFile
{
    std::atomic<bool> inUse { false };
    int folder = -1;
    char name[NAME_MAX + 1] {};
    char folderText[PATH_MAX] {}; // its end only, after "...", where the whole is longer
};
static_assert (std::atomic<bool>::is_always_lock_free, "a signal handler may read only lock-free atomics");

SignalSafeFile signalSafeFiles[4];

void copyForSignalHandlers (const RegisteredFile& file, const std::string& folderText)
{
    if (file.second.size() > NAME_MAX)
        return;

    for (auto& slot : signalSafeFiles)
        if (! slot.inUse.load())
        {
            slot.folder = file.first;
            std::memcpy (slot.name, file.second.c_str(), file.second.size() + 1);
            if (folderText.size() < sizeof (slot.folderText))
                std::memcpy (slot.folderText, folderText.c_str(), folderText.size() + 1);
            else
                std::snprintf (slot.folderText, sizeof (slot.folderText), "...%s",
                               folderText.c_str() + folderText.size() - (sizeof (slot.folderText) - 4));
            slot.inUse.store (true);
            return;
        }
}

void forgetForSignalHandlers (const RegisteredFile& file)
{
    for (auto& slot : signalSafeFiles)
        if (slot.inUse.load() && slot.folder == file.first && file.second == slot.name)
            slot.inUse.store (false);
}

// Async-signal-safe. Says what ended the run, and which file stays, for each file that cannot be
// removed; whether there was one.
template <typename SayLeftBehind>
bool removeSignalSafeCopies (SayLeftBehind&& sayLeftBehind)
{
    auto leftBehind = false;
    for (auto& slot : signalSafeFiles)
        if (slot.inUse.load() && ::unlinkat (slot.folder, slot.name, 0) != 0 && errno != ENOENT)
        {
            sayLeftBehind (slot.folderText, slot.name, errno);
            leftBehind = true;
        }
    return leftBehind;
}

bool ignoredAtStart (int signal)
{
    struct sigaction action;
    return ::sigaction (signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// The signals whose default is to end the process and that nothing but another process or a
// write raises: safe to block in every thread. SIGRTMIN and SIGRTMAX are glibc's, past the
// real-time signals it keeps for itself; neither JUCE nor the plug-in uses any of them.
sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset (&signals);
    for (auto signal : { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                         SIGPIPE, SIGXFSZ, SIGPOLL, SIGPWR, SIGSTKFLT })
        if (! ignoredAtStart (signal))
            sigaddset (&signals, signal);
    for (auto signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        if (! ignoredAtStart (signal))
            sigaddset (&signals, signal);
    return signals;
}

// The signals a fault raises in the thread that made it: blocking them would not stop them,
// and waiting for them elsewhere would not catch them.
constexpr int faultSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS };

struct sigaction actionsBefore[NSIG];

void removeTemporariesAndEndAsBefore (int signal)
{
    const auto savedErrno = errno;
    removeSignalSafeCopies ([signal] (const char* folderText, const char* name, int error) {
        sayLeftBehindAtSignal (signal, folderText, name, error);
    });

    // What the signal did before (end the process with a core dump, or a sanitizer's report):
    // raised again, it is delivered as this handler returns, or the fault repeats.
    ::sigaction (signal, &actionsBefore[signal], nullptr);
    ::raise (signal);
    errno = savedErrno;
}

void handleFaultSignals()
{
    for (auto signal : faultSignals)
    {
        if (::sigaction (signal, nullptr, &actionsBefore[signal]) != 0 || actionsBefore[signal].sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEndAsBefore;
        sigemptyset (&action.sa_mask);
        ::sigaction (signal, &action, nullptr);
    }
}

// An exception that left a thread, or a thread destroyed while it ran. The registry's lock may be
// held by the thread that failed, so the files go by their signal-safe copies.
[[noreturn]] void removeTemporariesAndFail()
{
    // Written straight to the descriptor: another thread may hold stderr's lock for good.
    const auto exception = std::current_exception();
    const auto* what = exception != nullptr ? describeException (exception) : "an internal fault ended the run";
    const auto leftBehind = removeSignalSafeCopies ([what] (const char* folderText, const char* name, int error) {
        sayLeftBehind (what, folderText, name, error);
    });

    const char* parts[] = { "error: ", what, "\n" };
    for (const auto* part : parts)
        if (! leftBehind && ::write (STDERR_FILENO, part, std::strlen (part)) < 0)
            break;
    ::_exit (2);
}
} // namespace

namespace temporaryfiles
{
bool createRegistered (int folder, const std::string& folderText, const std::string& name,
                       const std::function<bool()>& create)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    if (! create())
        return false;

    // A file that cannot be registered would be left behind by a signal: the file goes instead.
    const RegisteredFile file { folder, name };
    try
    {
        registered().emplace (file, folderText);
    }
    catch (...)
    {
        ::unlinkat (folder, name.c_str(), 0);
        throw;
    }
    copyForSignalHandlers (file, folderText);
    return true;
}

bool renameRegistered (int folder, const std::string& name, const std::string& target)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    if (::renameat (folder, name.c_str(), folder, target.c_str()) != 0)
        return false;

    const RegisteredFile file { folder, name };
    forgetForSignalHandlers (file);
    registered().erase (file);
    outputInPlace = true;
    return true;
}

bool removeRegistered (int folder, const std::string& name)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    const RegisteredFile file { folder, name };
    if (registered().erase (file) == 0)
        return true;

    forgetForSignalHandlers (file);
    return ::unlinkat (folder, name.c_str(), 0) == 0 || errno == ENOENT;
}
} // namespace temporaryfiles

void removeTemporariesWhenStopped()
{
    std::set_terminate (removeTemporariesAndFail);
    handleFaultSignals();

    const auto signals = stopSignals();
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    startThread ([signals] {
        for (bool deferred = false;;)
        {
            int signal = 0;
            if (sigwait (&signals, &signal) != 0)
                continue;

            // The lock is kept to the end: no file is renamed into place or registered after this.
            registryLock().lock();

            // Once the output is in place, only its summary is left to do: a stop would report
            // an interrupted run over a target already replaced. A second signal ends it all the same.
            if (outputInPlace && registered().empty() && ! deferred)
            {
                deferred = true;
                registryLock().unlock();
                continue;
            }

            for (const auto& [file, folderText] : registered())
                if (::unlinkat (file.first, file.second.c_str(), 0) != 0 && errno != ENOENT)
                    sayLeftBehindAtSignal (signal, folderText.c_str(), file.second.c_str(), errno);
            ::_exit (128 + signal);
        }
    }).detach();
}
} // namespace offlinehost
