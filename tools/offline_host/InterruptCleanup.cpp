#include "InterruptCleanup.h"
#include "UnexpectedFailure.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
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

std::set<std::string>& registered()
{
    static std::set<std::string> paths;
    return paths;
}

// The registered paths again, where a signal handler can read them: it may take no lock and
// allocate nothing. Written under the registry's lock; a slot is marked in use only once its
// path is complete, and marked free before the path changes. The host writes one file at a time,
// so a few slots are plenty.
struct SignalSafePath
{
    std::atomic<bool> inUse { false };
    char path[PATH_MAX] {};
};
static_assert (std::atomic<bool>::is_always_lock_free, "a signal handler may read only lock-free atomics");

SignalSafePath signalSafePaths[4];

void copyForSignalHandlers (const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return;

    for (auto& slot : signalSafePaths)
        if (! slot.inUse.load())
        {
            std::memcpy (slot.path, path.c_str(), path.size() + 1);
            slot.inUse.store (true);
            return;
        }
}

void forgetForSignalHandlers (const std::string& path)
{
    for (auto& slot : signalSafePaths)
        if (slot.inUse.load() && path == slot.path)
            slot.inUse.store (false);
}

// Async-signal-safe.
void removeSignalSafeCopies()
{
    for (auto& slot : signalSafePaths)
        if (slot.inUse.load())
            ::unlink (slot.path);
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
    removeSignalSafeCopies();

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
    removeSignalSafeCopies();

    // Written straight to the descriptor: another thread may hold stderr's lock for good.
    const auto exception = std::current_exception();
    const char* parts[] = { "error: ", exception != nullptr ? describeException (exception) : "an internal fault ended the run",
                            "\n" };
    for (const auto* part : parts)
        if (::write (STDERR_FILENO, part, std::strlen (part)) < 0)
            break;
    ::_exit (2);
}
} // namespace

namespace temporaryfiles
{
bool createRegistered (const std::string& path, const std::function<bool()>& create)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    if (! create())
        return false;

    // A path that cannot be registered would be left behind by a signal: the file goes instead.
    try
    {
        registered().insert (path);
    }
    catch (...)
    {
        ::unlink (path.c_str());
        throw;
    }
    copyForSignalHandlers (path);
    return true;
}

bool renameRegistered (const std::string& path, const std::string& target)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    if (std::rename (path.c_str(), target.c_str()) != 0)
        return false;

    forgetForSignalHandlers (path);
    registered().erase (path);
    return true;
}

void removeRegistered (const std::string& path)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    if (registered().erase (path) > 0)
    {
        forgetForSignalHandlers (path);
        ::unlink (path.c_str());
    }
}
} // namespace temporaryfiles

void removeTemporariesWhenStopped()
{
    std::set_terminate (removeTemporariesAndFail);
    handleFaultSignals();

    const auto signals = stopSignals();
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    startThread ([signals] {
        int signal = 0;
        while (sigwait (&signals, &signal) != 0)
        {
        }

        // The lock is kept to the end: no file is renamed into place or registered after this.
        registryLock().lock();
        for (const auto& path : registered())
            ::unlink (path.c_str());
        ::_exit (128 + signal);
    }).detach();
}
} // namespace offlinehost
