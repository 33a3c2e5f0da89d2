#pragma once

#include "presets/PresetManager.h"
#include "processor/TarsineR7AudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The temporary home folder that the preset folder of this test binary lives in.
juce::File sandboxHome();

// Records every notification as text: "starting", "replaced", "changed:<name>"; failed loads
// apart from them, as the file and the reason given.
struct RecordingListener : PresetManager::Listener
{
    void presetLoadStarting() override { events.push_back ("starting"); }
    void presetStateReplaced() override { events.push_back ("replaced"); }
    void presetChanged (const juce::String& name) override { events.push_back ("changed:" + name); }

    void presetLoadFailed (const juce::File& file, const juce::String& reason) override
    {
        failedLoads.push_back ({ file, reason });
    }

    struct FailedLoad
    {
        juce::File file;
        juce::String reason;
    };

    std::vector<juce::String> events;
    std::vector<FailedLoad> failedLoads;
};

// A processor (which owns the preset manager) over an empty preset folder, and an empty
// folder outside it.
class PresetTest : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    PresetManager& manager() { return *processor->presetManager; }
    juce::AudioProcessorValueTreeState& apvts() { return processor->parameters; }
    juce::ValueTree state() { return processor->parameters.state; }

    float parameterValue (const juce::String& id);
    void setParameter (const juce::String& id, float value);
    juce::var property (const juce::Identifier& name) { return state().getProperty (name); }

    // Writes text into a file (creating folders) and returns the file.
    static juce::File writeFile (const juce::File& file, const juce::String& text);

    juce::File presetFile (const juce::String& name) const;

    std::unique_ptr<TarsineR7AudioProcessor> processor;
    RecordingListener recorder;
    juce::File outside;
};

// A preset document in the written layout with the given root attributes and PARAM lines.
juce::String presetDocument (const juce::String& rootAttributes, const juce::String& paramLines,
                             const juce::String& rootType = "TARSINER9s_PRESET");
