#pragma once
#include <exception>
#include <functional>
#include <thread>

namespace offlinehost
{
// Starts a thread. When the system has no thread to give (a limit on processes, or no memory
// for its stack), throws std::system_error whose what() reads "cannot start a thread: <reason>".
std::thread startThread (std::function<void()> body);

// What ended the run, in a few words for an "error:" line: "out of memory", "cannot start a
// thread: ...", or the exception's own text. Valid while the exception lives; allocates nothing.
const char* describeException (const std::exception_ptr& exception);
} // namespace offlinehost
