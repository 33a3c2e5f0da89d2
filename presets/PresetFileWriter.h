#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Writes a state tree as a preset document into the target file. The text goes into a temporary
// file beside the target first, and only a complete write replaces the target, so a failure
// leaves any existing file untouched. On failure the result's message says why, in words a user
// can act on.
juce::Result writePresetFile (const juce::ValueTree& state, const juce::File& targetFile);

// Why a new file cannot be written into a folder: the folder is missing or is a file, or the
// system's own reason for refusing a file there. Empty when a file can be written there.
juce::String whyFolderCannotTakeAFile (const juce::File& folder);
