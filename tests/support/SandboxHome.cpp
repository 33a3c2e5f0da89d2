#include "tests/support/SandboxHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>

namespace
{
// The plug-in derives its preset folder from the home folder when its code loads, before main:
// the home folder must point here before any other static object of the binary is built.
struct HomeSandbox
{
    HomeSandbox()
    {
        char pattern[] = "/tmp/tarsine-test-home-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
            std::abort();

        home = pattern;
        ::setenv ("HOME", pattern, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~HomeSandbox()
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

    std::string home;
};

__attribute__ ((init_priority (101))) HomeSandbox sandbox;
} // namespace

const std::string& sandboxHomePath()
{
    return sandbox.home;
}
