#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// The framework's file for the system's canonical path of a file or folder that exists, its links
// followed from where they really are; false with errno set where there is none. A canonical path
// holds no ".", ".." or "//", so the framework's file classes, which read those as text, keep it
// as it is.
bool canonicalFile (const juce::String& path, juce::File& file);
} // namespace offlinehost
