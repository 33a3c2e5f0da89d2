#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// Gives the knob the top three quarters of the area and the label the rest; the area is left
// holding the label's part.
void layoutKnobAndLabel (juce::Rectangle<int>& area, juce::Component& knob, juce::Component& label);

// The pages' common knob set-up: rotary drag, the parameter's unit as value suffix, no text
// box, accent thumb.
void setupKnob (juce::Slider& knob, const juce::String& suffix);
