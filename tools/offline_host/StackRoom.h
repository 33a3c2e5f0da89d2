#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// The plug-in and the framework need a stack far deeper than a small limit (ulimit -s) leaves,
// for the main thread and for every thread, whose default stack the limit sets: run out of it, the
// host would die of a fault halfway through. Raises a soft limit below that up to the hard limit
// and gives new threads stacks of that size; false with a message where the hard limit is too
// low. Call before any thread starts.
bool makeStackRoom (juce::String& error);
} // namespace offlinehost
