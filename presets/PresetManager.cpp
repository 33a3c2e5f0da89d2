#include "presets/PresetManager.h"

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& stateToManage)
    : apvts (stateToManage)
{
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

void PresetManager::removeListener (Listener* listener) { listeners.remove (listener); }

juce::String PresetManager::getCurrentPreset() const { return currentPresetValue.getValue().toString(); }
bool PresetManager::isCurrentPresetDefault() const { return static_cast<bool> (isDefaultPresetValue.getValue()); }

juce::StringArray PresetManager::getDefaultPresetNames() { return {}; }
juce::StringArray PresetManager::getUserPresetNames() { return {}; }

void PresetManager::loadDefaultPreset (const juce::String&) {}
void PresetManager::loadUserPreset (const juce::String&) {}
void PresetManager::loadPresetFile (const juce::File&) {}
void PresetManager::reloadCurrentPreset() {}
void PresetManager::loadPreviousPreset() {}
void PresetManager::loadNextPreset() {}
void PresetManager::savePreset (const juce::String&, const juce::File&) {}

void PresetManager::valueTreeRedirected (juce::ValueTree&) { bindStateValues(); }

void PresetManager::bindStateValues()
{
    currentPresetValue.referTo (apvts.state.getPropertyAsValue ("currentPreset", nullptr));
    currentPresetDirectoryValue.referTo (apvts.state.getPropertyAsValue ("currentPresetDirectory", nullptr));
    isDefaultPresetValue.referTo (apvts.state.getPropertyAsValue ("isDefaultPreset", nullptr));
}

void PresetManager::applyPresetState (juce::ValueTree, const juce::String&, bool) {}
