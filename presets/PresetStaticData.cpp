/*
 * Defines the process-wide preset data: the user preset folder, created when absent, the preset
 * extension, and the factory preset table. It also provides helpers that recreate the folder and
 * correct an extension that differs only in case.
 */
#include "presets/PresetStaticData.h"
#include "presets/FactoryPresetDocuments.h"

// All three objects are defined in this one file so that they are built in the order written.

namespace
{
// A failed createDirectory is ignored, so the returned File may name a folder that does not exist;
// createPresetsDirectoryIfMissing can try again later.
juce::File makePresetsDirectory()
{
    const auto directory = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("VornAudio")
                               .getChildFile ("TarsineR7s")
                               .getChildFile ("Presets");

    if (! directory.exists())
        directory.createDirectory();

    return directory;
}

// Copies factoryPresetDocuments into a map keyed by name; emplace keeps the first document when
// two share a name.
std::map<juce::String, const char*> makeDefaultPresets()
{
    std::map<juce::String, const char*> table;

    for (const auto& document : factoryPresetDocuments)
        table.emplace (document.name, document.text);

    return table;
}
} // namespace

const juce::File presetsDirectory = makePresetsDirectory();
const juce::String presetFileExtension { ".tprst" };
const std::map<juce::String, const char*> defaultPresets = makeDefaultPresets();

void createPresetsDirectoryIfMissing()
{
    if (! presetsDirectory.exists())
        presetsDirectory.createDirectory();
}

juce::File withExactPresetExtension (const juce::File& file)
{
    const auto fileName = file.getFileName();

    // An exact match, or any other extension, comes back unchanged; only a case-only mismatch
    // reaches the rename, e.g. "a.Tprst" drops 6 characters to "a" and gets ".tprst". Only a path
    // is built; nothing on disk is renamed.
    if (fileName.endsWith (presetFileExtension) || ! fileName.endsWithIgnoreCase (presetFileExtension))
        return file;

    return file.getSiblingFile (fileName.dropLastCharacters (presetFileExtension.length()) + presetFileExtension);
}
