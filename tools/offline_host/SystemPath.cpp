#include "SystemPath.h"

#include <cstdlib>
#include <memory>

namespace offlinehost
{
bool canonicalPath (const std::string& path, std::string& canonical)
{
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.c_str(), nullptr), &std::free);
    if (resolved == nullptr)
        return false;
    canonical = resolved.get();
    return true;
}

bool canonicalFile (const juce::String& path, juce::File& file)
{
    std::string canonical;
    if (! canonicalPath (path.toStdString(), canonical))
        return false;
    file = juce::File (juce::String::fromUTF8 (canonical.c_str()));
    return true;
}
} // namespace offlinehost
