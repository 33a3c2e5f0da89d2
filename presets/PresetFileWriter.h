#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Writes a state tree as a preset document into the target file. The text goes into a temporary
// file beside the target first, and only a complete write replaces the target, so a failure
// leaves any existing file untouched. Returns true when the target now holds the document.
bool writePresetFile (const juce::ValueTree& state, const juce::File& targetFile);
