#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// The system's text for an error number ("No space left on device"), safe on any thread.
juce::String systemErrorText (int errorNumber);
} // namespace offlinehost
