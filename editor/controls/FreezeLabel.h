#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The caption "GATE OVERRIDE" centred between two horizontal rules.
class FreezeLabel : public juce::Component
{
public:
    FreezeLabel() = default;

    void paint (juce::Graphics& g) override;

    juce::String text { "GATE OVERRIDE" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezeLabel)
};
