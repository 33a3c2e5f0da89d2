#pragma once
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// Vocabulary of the state tree that the host stores and preset files hold. Internal linkage:
// each source file that includes this header builds its own copy.
namespace StateProperties
{
// Type of the state tree and root element of every stored state and preset file.
static const juce::Identifier treeType { "TARSINER9s_PRESET" };

static const juce::Identifier version { "version" };
static const juce::Identifier currentPreset { "currentPreset" };
static const juce::Identifier currentPresetDirectory { "currentPresetDirectory" };
static const juce::Identifier isDefaultPreset { "isDefaultPreset" };
static const juce::Identifier sizeRatio { "sizeRatio" };
static const juce::Identifier selectedTab { "selectedTab" };
static const juce::Identifier bypassToggle { "bypassToggle" };
static const juce::Identifier levelsToggleA { "levelsToggleA" };
static const juce::Identifier levelsToggleB { "levelsToggleB" };

// The build's version (the project version in CMake, which the plug-in target passes on).
static const juce::String programVersion { JucePlugin_VersionString };
static const juce::String defaultPresetName { "default_-16LUFS" };

struct PropertyDefault
{
    juce::Identifier property;
    juce::var value;
};

// The nine properties in their canonical order with the values a fresh instance gets.
static const PropertyDefault propertyDefaults[] = {
    { version, programVersion },
    { currentPreset, defaultPresetName },
    { currentPresetDirectory, juce::String() },
    { isDefaultPreset, true },
    { sizeRatio, 1.0 },
    { selectedTab, 0 },
    { bypassToggle, false },
    { levelsToggleA, false },
    { levelsToggleB, true },
};
} // namespace StateProperties
