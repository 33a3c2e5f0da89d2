#include "SystemPath.h"

#include <cstdlib>
#include <memory>

namespace offlinehost
{
bool canonicalFile (const juce::String& path, juce::File& file)
{
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);
    if (resolved == nullptr)
        return false;
    file = juce::File (juce::String::fromUTF8 (resolved.get()));
    return true;
}
} // namespace offlinehost
