#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

namespace offlinehost
{
// Loads the first plug-in in a VST3 bundle, given by the framework's path for it; nullptr with a
// message on failure, which names the bundle as typedName where that is given.
std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                           juce::String& error, const juce::String& typedName = {});

// Runs the message loop for a while: a VST3 plug-in's latency and parameter updates reach
// the hosting side through messages posted to the message thread.
void pumpMessageLoop (int milliseconds);

// Finds a parameter by its name (which is also its ID for this plug-in); exact match first,
// then case-insensitive.
juce::AudioProcessorParameter* findParameterByName (juce::AudioProcessor& processor, const juce::String& name);

// Applies "Name=value", the value in the parameter's own units inside its range, or for a switch or
// a choice one of its texts ("-23", "on"); refuses anything else and leaves the parameter as it was.
bool applyParameterAssignment (juce::AudioProcessor& processor, const juce::String& assignment,
                               juce::String& description, juce::String& error);

// Gives the plug-in a stereo layout on both sides for a mono or a stereo file. Its engine runs on
// two channels only: in a mono layout it passes the audio through by design, so a mono file is
// rendered in stereo (PluginRender feeds its one channel to both inputs).
bool useStereoLayoutFor (juce::AudioProcessor& processor, int fileChannels, juce::String& error);
} // namespace offlinehost
