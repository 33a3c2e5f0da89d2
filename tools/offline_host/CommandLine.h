#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
struct Options
{
    enum class Mode { render, makeDemo, measure, help };

    Mode mode = Mode::help;
    juce::String pluginPath;
    juce::String inputPath;
    juce::String outputPath;
    juce::StringArray parameterAssignments; // "Name=value"
    int blockSize = 512;
    bool showProgress = true;
    double demoSeconds = 30.0;
    double demoSampleRate = 48000.0;
};

// Parses the arguments after the program name; false with a message on a usage error.
bool parseCommandLine (const juce::StringArray& args, Options& options, juce::String& error);

const char* usageText();
} // namespace offlinehost
