#pragma once
#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include "processor/TarsineR7AudioProcessor.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/RepaintRecorder.h"

// One plug-in instance as the host would create it, with small helpers for its parameters.
struct PluginFixture
{
    PluginFixture() : processor (static_cast<TarsineR7AudioProcessor*> (createPluginFilter())) {}

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameters.getParameter (id); }

    float value (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }

    // Sets a parameter in its own range, notifying its listeners on the calling thread.
    void set (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    // Sets a parameter from another thread, as host automation does.
    void setFromAnotherThread (const juce::String& id, std::initializer_list<float> plainValues);

    std::unique_ptr<TarsineR7AudioProcessor> processor;
};
