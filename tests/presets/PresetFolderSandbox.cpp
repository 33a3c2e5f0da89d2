#include "PresetTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>

// The preset folder is built from the home folder when the module loads, before main runs.
// This object is constructed ahead of every ordinary static object of the binary, so the
// tests always work in a fresh home folder of their own and never see the user's presets.
namespace
{
struct PresetFolderSandbox
{
    PresetFolderSandbox()
    {
        char pattern[] = "/tmp/tarsine-presets-test-XXXXXX";

        if (::mkdtemp (pattern) == nullptr)
            std::abort();

        home = pattern;
        ::setenv ("HOME", pattern, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~PresetFolderSandbox()
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

    std::string home;
};

__attribute__ ((init_priority (101))) PresetFolderSandbox sandbox;
} // namespace

juce::File sandboxHome()
{
    return juce::File (juce::String (sandbox.home));
}
