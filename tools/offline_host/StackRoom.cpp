/*
 * Reads the stack limit and, when the soft limit is finite and under 256 KiB, raises it to 8 MiB
 * or to the hard limit if lower. It then makes that the default stack size for threads created
 * afterwards.
 */
#include "StackRoom.h"
#include "SystemError.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>

namespace offlinehost
{
namespace
{
constexpr rlim_t neededBytes = 256 * 1024; // four times what a render was seen to need
constexpr rlim_t usualBytes = 8 * 1024 * 1024; // the system's usual default
} // namespace

bool makeStackRoom (juce::String& error)
{
    struct rlimit limit;
    if (::getrlimit (RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= neededBytes)
        return true;

    // The soft limit may not go above the hard one: a hard limit of 128 KiB ends here, with a
    // message giving 128 and 256 KiB.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < neededBytes)
    {
        error = "the stack size limit (ulimit -s) is " + juce::String ((juce::int64) limit.rlim_max / 1024)
                + " KiB, and the host needs " + juce::String ((juce::int64) neededBytes / 1024) + " KiB";
        return false;
    }

    // A hard limit of 1 MiB gives a soft limit of 1 MiB; no hard limit gives 8 MiB.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? usualBytes : std::min (limit.rlim_max, usualBytes);
    if (::setrlimit (RLIMIT_STACK, &limit) != 0)
    {
        error = "cannot raise the stack size limit (ulimit -s) to what the host needs: " + systemErrorText (errno);
        return false;
    }

    pthread_attr_t threads;
    if (::pthread_attr_init (&threads) == 0)
    {
        ::pthread_attr_setstacksize (&threads, (size_t) limit.rlim_cur);
        ::pthread_setattr_default_np (&threads);
        ::pthread_attr_destroy (&threads);
    }
    return true;
}
} // namespace offlinehost
