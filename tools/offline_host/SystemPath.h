#pragma once
#include <juce_core/juce_core.h>

#include <string>

namespace offlinehost
{
// The system's canonical path for a file or folder that exists, its links followed from where
// they really are; false with errno set where there is none. A canonical path holds no ".", ".."
// or "//", so the framework's file classes, which read those as text, keep it as it is.
bool canonicalPath (const std::string& path, std::string& canonical);

// The same, as the framework's file for it.
bool canonicalFile (const juce::String& path, juce::File& file);
} // namespace offlinehost
