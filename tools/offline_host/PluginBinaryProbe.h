#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// Why no plug-in came out of a VST3 bundle, as the error to give, when the framework found none
// and says nothing of why. The framework hides the system's reason (too many open files, too
// little memory to map the binary, a binary on a file system that runs nothing): it is found by
// doing what the load needs, opening the binary and mapping it as the system's loader does; then
// by loading it, for the loader's own words. Only a bundle without a binary, or whose binary the
// loader refuses for what it holds, or which loads but offers no plug-in, is a bundle in which
// no plug-in was found. `bundle` is the framework's path for it, `typedName` the user's.
juce::String whyNoPluginWasFound (const juce::File& bundle, const juce::String& typedName);
} // namespace offlinehost
