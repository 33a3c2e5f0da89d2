#include "InterruptCleanup.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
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

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset (&signals);
    for (auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&signals, signal);
    return signals;
}
} // namespace

namespace temporaryfiles
{
bool createRegistered (const std::string& path, const std::function<bool()>& create)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    if (! create())
        return false;

    registered().insert (path);
    return true;
}

bool renameRegistered (const std::string& path, const std::string& target)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    if (std::rename (path.c_str(), target.c_str()) != 0)
        return false;

    registered().erase (path);
    return true;
}

void removeRegistered (const std::string& path)
{
    const std::lock_guard<std::mutex> guard (registryLock());
    if (registered().erase (path) > 0)
        ::unlink (path.c_str());
}
} // namespace temporaryfiles

void removeTemporariesOnStopSignals()
{
    const auto signals = stopSignals();
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    std::thread ([signals] {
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
