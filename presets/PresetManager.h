#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Applies presets (factory documents and user preset files) to the plug-in's state tree and
// writes the state back into preset files. Every operation runs on the message thread.
class PresetManager : public juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // A load has passed its checks and is about to replace the state.
        virtual void presetLoadStarting() {}

        // The state has just been replaced; the preset name is not updated yet.
        virtual void presetStateReplaced() {}

        // A load or a save has finished; the name is the current preset's name.
        virtual void presetChanged (const juce::String& presetName) { juce::ignoreUnused (presetName); }

        // A save wrote nothing; the reason is for the user. Nothing else was changed.
        virtual void presetSaveFailed (const juce::File& targetFile, const juce::String& reason)
        {
            juce::ignoreUnused (targetFile, reason);
        }

        // A preset file that was asked for (chosen, named or reloaded) could not be loaded, so
        // nothing was changed; the reason is for the user. The steps through the list pass such
        // files without a word.
        virtual void presetLoadFailed (const juce::File& file, const juce::String& reason)
        {
            juce::ignoreUnused (file, reason);
        }

        // A preset loaded from outside the preset folder could not be copied into it, so it is
        // not kept among the user presets; the reason is for the user.
        virtual void presetImportFailed (const juce::File& sourceFile, const juce::String& reason)
        {
            juce::ignoreUnused (sourceFile, reason);
        }
    };

    explicit PresetManager (juce::AudioProcessorValueTreeState& apvts);
    ~PresetManager() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    juce::String getCurrentPreset() const;
    bool isCurrentPresetDefault() const;

    static juce::StringArray getDefaultPresetNames();
    static juce::StringArray getUserPresetNames();

    void loadDefaultPreset (const juce::String& presetName);
    void loadUserPreset (const juce::String& presetName);
    void loadPresetFile (const juce::File& file);
    void reloadCurrentPreset();
    void loadPreviousPreset();
    void loadNextPreset();

    void savePreset (const juce::String& presetName, const juce::File& targetFile);

    void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;

private:
    void bindStateValues();

    // The loads behind the public operations; each tells whether the preset was applied, and a
    // file that was not, why.
    bool tryLoadDefaultPreset (const juce::String& presetName);
    juce::Result tryLoadPresetFile (const juce::File& file);
    bool applyPresetState (juce::ValueTree newState, const juce::String& sourcePath, bool isFactoryPreset);

    // Previous (-1) or next (+1) in the list of the current kind, stepping past entries that do
    // not load, so that one broken file cannot hold the steps on itself.
    void stepThroughPresets (int direction);

    // Calls the listeners in the order in which they were added (the list itself runs backwards).
    template <typename Callback>
    void callListeners (Callback&& callback)
    {
        const auto inOrder = listeners.getListeners();

        for (auto* listener : inOrder)
            if (listeners.contains (listener))
                callback (*listener);
    }

    juce::AudioProcessorValueTreeState& apvts;
    juce::Value currentPresetValue;
    juce::Value currentPresetDirectoryValue;
    juce::Value isDefaultPresetValue;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
