#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The caption under a knob: its lines share the label's height, each at most half of it.
class VornLabel : public juce::Component
{
public:
    explicit VornLabel (juce::String text);

    void paint (juce::Graphics& g) override;

    juce::StringArray lines;
    juce::Colour captionColour { 0x00000000 };
    float fontHeight = 15.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLabel)
};
