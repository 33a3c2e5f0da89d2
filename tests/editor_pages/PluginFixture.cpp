#include "PluginFixture.h"
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <thread>

namespace
{
// The plug-in derives its preset folder from the home folder when its code loads, before main:
// point the home folder at a fresh temporary one first, so the user's presets stay untouched.
struct HomeSandbox
{
    HomeSandbox()
    {
        char pattern[] = "/tmp/tarsine-pages-test-XXXXXX";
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

void PluginFixture::setFromAnotherThread (const juce::String& id, std::initializer_list<float> plainValues)
{
    std::thread automation ([&] {
        for (auto v : plainValues)
            set (id, v);
    });
    automation.join();
}
