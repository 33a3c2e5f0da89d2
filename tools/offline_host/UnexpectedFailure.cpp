/*
 * Starts threads so that a failure to start says what was tried, and turns a caught exception into
 * a short text for an error line.
 */
#include "UnexpectedFailure.h"

#include <new>
#include <system_error>

namespace offlinehost
{
std::thread startThread (std::function<void()> body)
{
    try
    {
        return std::thread (std::move (body));
    }
    catch (const std::system_error& failure)
    {
        // Keeps the system's error code, so what() reads the prefix followed by the reason.
        throw std::system_error (failure.code(), "cannot start a thread");
    }
}

const char* describeException (const std::exception_ptr& exception)
{
    try
    {
        std::rethrow_exception (exception);
    }
    catch (const std::bad_alloc&)
    {
        return "out of memory";
    }
    catch (const std::exception& failure)
    {
        return failure.what();
    }
    catch (...)
    {
    }
    return "an unknown failure";
}
} // namespace offlinehost
