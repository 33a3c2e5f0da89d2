#include "presets/PresetManager.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetFileWriter.h"
#include "presets/PresetStaticData.h"
#include "processor/StateProperties.h"

#include <cmath>

namespace
{
// The parameter entries of the state tree, as the framework's parameter tree names them.
const juce::Identifier paramType { "PARAM" };
const juce::Identifier paramIdProperty { "id" };
const juce::Identifier paramValueProperty { "value" };

// The name of a user preset is its file name up to the last dot, unless that dot starts the name.
juce::String presetNameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

// A stored "value" that reads as not-a-number would pass the parameters' range limits untouched;
// such a value is treated as absent, so the parameter takes its default.
void dropUnreadableParameterValues (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasType (paramType) && child.hasProperty (paramValueProperty)
            && std::isnan (static_cast<float> (child.getProperty (paramValueProperty))))
            child.removeProperty (paramValueProperty, nullptr);
}

// The framework gives a parameter without an entry in the new tree its default; a preset that
// leaves a parameter out is meant to leave it where it is, so it gets an entry with its value.
void addMissingParameterEntries (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || tree.getChildWithProperty (paramIdProperty, ranged->paramID).isValid())
            continue;

        juce::ValueTree entry (paramType);
        entry.setProperty (paramIdProperty, ranged->paramID, nullptr);
        entry.setProperty (paramValueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        tree.appendChild (entry, nullptr);
    }
}

juce::File fileAtStoredPath (const juce::String& path)
{
    // Only an absolute path names a file; anything else would resolve against the working folder.
    if (! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& stateToManage)
    : apvts (stateToManage)
{
    createPresetsDirectoryIfMissing();
    bindStateValues();
    apvts.state.addListener (this);
}

PresetManager::~PresetManager()
{
    apvts.state.removeListener (this);
}

void PresetManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void PresetManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::String PresetManager::getCurrentPreset() const
{
    return currentPresetValue.getValue().toString();
}

bool PresetManager::isCurrentPresetDefault() const
{
    return static_cast<bool> (isDefaultPresetValue.getValue());
}

juce::StringArray PresetManager::getDefaultPresetNames()
{
    juce::StringArray names;

    for (const auto& entry : defaultPresets)
        names.add (entry.first);

    return names;
}

juce::StringArray PresetManager::getUserPresetNames()
{
    juce::StringArray names;

    for (const auto& file : presetsDirectory.findChildFiles (juce::File::findFiles, false, "*" + presetFileExtension))
    {
        // The search ignores case. Where the file system does not, "x.TPRST" could not be
        // opened again by its name, so only the exact extension counts there.
        if (juce::File::areFileNamesCaseSensitive() && ! file.getFileName().endsWith (presetFileExtension))
            continue;

        // Only what a load could open is offered.
        if (! isOpenablePresetFile (file))
            continue;

        names.add (presetNameOf (file));
    }

    names.sort (false); // case-sensitive, by code point
    return names;
}

void PresetManager::loadDefaultPreset (const juce::String& presetName)
{
    tryLoadDefaultPreset (presetName);
}

bool PresetManager::tryLoadDefaultPreset (const juce::String& presetName)
{
    const auto entry = defaultPresets.find (presetName);

    if (entry == defaultPresets.end())
        return false;

    if (const auto xml = juce::XmlDocument::parse (juce::String (entry->second)))
        return applyPresetState (juce::ValueTree::fromXml (*xml), {}, true);

    return false;
}

void PresetManager::loadUserPreset (const juce::String& presetName)
{
    if (presetName.isEmpty())
        return;

    loadPresetFile (presetsDirectory.getChildFile (presetName + presetFileExtension));
}

void PresetManager::loadPresetFile (const juce::File& file)
{
    // Without a path no file was named: there is nothing to load and nothing to tell.
    if (file.getFullPathName().isEmpty())
        return;

    if (const auto loaded = tryLoadPresetFile (file); loaded.failed())
        callListeners ([&] (Listener& l) { l.presetLoadFailed (file, loaded.getErrorMessage()); });
}

juce::Result PresetManager::tryLoadPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file was named");

    const auto read = readPresetFileDocument (file);

    if (read.document == nullptr)
        return juce::Result::fail (read.whyNot);

    if (! applyPresetState (juce::ValueTree::fromXml (*read.document), file.getFullPathName(), false))
        return juce::Result::fail ("it holds another kind of document, not a preset");

    return juce::Result::ok();
}

void PresetManager::reloadCurrentPreset()
{
    if (isCurrentPresetDefault())
        loadDefaultPreset (getCurrentPreset());
    else
        loadPresetFile (fileAtStoredPath (currentPresetDirectoryValue.getValue().toString()));
}

void PresetManager::loadPreviousPreset()
{
    stepThroughPresets (-1);
}

void PresetManager::loadNextPreset()
{
    stepThroughPresets (1);
}

void PresetManager::stepThroughPresets (int direction)
{
    const auto isDefault = isCurrentPresetDefault();
    const auto names = isDefault ? getDefaultPresetNames() : getUserPresetNames();
    const auto count = names.size();

    if (count == 0)
        return;

    // A current name that is not in the list steps to the first entry, or back to the last.
    auto index = names.indexOf (getCurrentPreset());

    if (index < 0)
        index = direction > 0 ? -1 : count;

    for (int attempt = 0; attempt < count; ++attempt)
    {
        index = (index + direction + count) % count;

        if (isDefault ? tryLoadDefaultPreset (names[index])
                      : tryLoadPresetFile (presetsDirectory.getChildFile (names[index] + presetFileExtension)).wasOk())
            return;
    }
}

void PresetManager::savePreset (const juce::String& presetName, const juce::File& targetFile)
{
    if (presetName.isEmpty())
        return;

    const auto targetPath = targetFile.getFullPathName();

    // The new name, path and version are part of what is written, but the live state takes them
    // only once the file is really there: a failed save must not name a preset that does not exist.
    // copyState first brings every PARAM entry up to the parameter's current value.
    auto stateToWrite = apvts.copyState();
    stateToWrite.setProperty (StateProperties::currentPreset, presetName, nullptr);
    stateToWrite.setProperty (StateProperties::currentPresetDirectory, targetPath, nullptr);
    stateToWrite.setProperty (StateProperties::isDefaultPreset, false, nullptr);
    stateToWrite.setProperty (StateProperties::version, StateProperties::programVersion, nullptr);

    if (const auto written = writePresetFile (stateToWrite, targetFile); written.failed())
    {
        callListeners ([&] (Listener& l) { l.presetSaveFailed (targetFile, written.getErrorMessage()); });
        return;
    }

    currentPresetValue = presetName;
    currentPresetDirectoryValue = targetPath;
    isDefaultPresetValue = false;
    apvts.state.setProperty (StateProperties::version, StateProperties::programVersion, nullptr);

    const auto name = getCurrentPreset();
    callListeners ([&name] (Listener& l) { l.presetChanged (name); });
}

void PresetManager::valueTreeRedirected (juce::ValueTree&)
{
    bindStateValues();
}

void PresetManager::bindStateValues()
{
    currentPresetValue.referTo (apvts.state.getPropertyAsValue (StateProperties::currentPreset, nullptr));
    currentPresetDirectoryValue.referTo (apvts.state.getPropertyAsValue (StateProperties::currentPresetDirectory, nullptr));
    isDefaultPresetValue.referTo (apvts.state.getPropertyAsValue (StateProperties::isDefaultPreset, nullptr));
}

bool PresetManager::applyPresetState (juce::ValueTree newState, const juce::String& sourcePath, bool isFactoryPreset)
{
    if (! newState.isValid() || newState.getType() != apvts.state.getType())
        return false;

    callListeners ([] (Listener& l) { l.presetLoadStarting(); });

    // The window scale, page, bypass and meter choices belong to the running instance, not the preset.
    const auto& current = apvts.state;
    const auto sizeRatio = static_cast<double> (static_cast<float> (static_cast<double> (current.getProperty (StateProperties::sizeRatio))));
    const auto selectedTab = static_cast<int> (current.getProperty (StateProperties::selectedTab));
    const auto bypassToggle = static_cast<bool> (current.getProperty (StateProperties::bypassToggle));
    const auto levelsToggleA = static_cast<bool> (current.getProperty (StateProperties::levelsToggleA));
    const auto levelsToggleB = static_cast<bool> (current.getProperty (StateProperties::levelsToggleB));

    newState.setProperty (StateProperties::sizeRatio, sizeRatio, nullptr);
    newState.setProperty (StateProperties::selectedTab, selectedTab, nullptr);
    newState.setProperty (StateProperties::bypassToggle, bypassToggle, nullptr);
    newState.setProperty (StateProperties::levelsToggleA, levelsToggleA, nullptr);
    newState.setProperty (StateProperties::levelsToggleB, levelsToggleB, nullptr);

    dropUnreadableParameterValues (newState);
    addMissingParameterEntries (newState, apvts);

    apvts.replaceState (newState);

    callListeners ([] (Listener& l) { l.presetStateReplaced(); });

    isDefaultPresetValue = isFactoryPreset;

    if (isFactoryPreset)
    {
        currentPresetValue = apvts.state.getProperty (StateProperties::currentPreset).toString();
    }
    else
    {
        const juce::File source (sourcePath);
        // A file whose extension differs only in case is kept in the folder under the exact one,
        // which the list shows and loads by name, even when it already lies in the folder.
        const auto inFolder = presetsDirectory.getChildFile (withExactPresetExtension (source).getFileName());

        if (inFolder.exists())
        {
            currentPresetValue = presetNameOf (source);
            currentPresetDirectoryValue = sourcePath;
        }
        else if (source.copyFileTo (inFolder))
        {
            // Importing a file from elsewhere makes it a user preset.
            currentPresetValue = presetNameOf (inFolder);
            currentPresetDirectoryValue = inFolder.getFullPathName();
        }
        else
        {
            // The copy could not be made: keep naming the file that was actually loaded.
            currentPresetValue = presetNameOf (source);
            currentPresetDirectoryValue = sourcePath;

            auto reason = whyFolderCannotTakeAFile (presetsDirectory);
            if (reason.isEmpty())
                reason = "the copy into the preset folder failed";
            callListeners ([&] (Listener& l) { l.presetImportFailed (source, reason); });
        }
    }

    const auto name = getCurrentPreset();
    callListeners ([&name] (Listener& l) { l.presetChanged (name); });
    return true;
}
