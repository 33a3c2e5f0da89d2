#pragma once

#include <juce_core/juce_core.h>
#include <map>

// Data shared by every plug-in instance in the host process, built once when the module loads,
// in this order.

// Where user presets live: the user's application-data folder + VornAudio/TarsineR7s/Presets.
extern const juce::File presetsDirectory;

// The extension of a preset file, with its dot.
extern const juce::String presetFileExtension;

// The file with its extension written exactly as presetFileExtension when it differs only in
// case ("x.TPRST" gives "x.tprst" beside it); any other file as it is. Where file names are
// case-sensitive only the exact extension is listed and loaded by name, so presets are kept
// under it.
juce::File withExactPresetExtension (const juce::File& file);

// Factory preset name -> document text. juce::String's ordering compares code points, so the
// keys come out case-sensitively sorted (capitals before small letters).
extern const std::map<juce::String, const char*> defaultPresets;

// Creates the preset folder (with any missing parents) when nothing exists at its path.
void createPresetsDirectoryIfMissing();
