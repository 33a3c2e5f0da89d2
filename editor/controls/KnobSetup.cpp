/*
 * Helpers that place a knob above its label and give knobs a common style.
 */
#include "editor/controls/KnobSetup.h"
#include "editor/Palette.h"

void layoutKnobAndLabel (juce::Rectangle<int>& area, juce::Component& knob, juce::Component& label)
{
    // The knob gets three quarters, truncated: a 100-pixel area gives the knob 75 pixels and the
    // label 25.
    const auto knobHeight = juce::jmin (area.getHeight(), (int) ((double) area.getHeight() * 0.75));
    knob.setBounds (area.removeFromTop (knobHeight));
    label.setBounds (area);
}

void setupKnob (juce::Slider& knob, const juce::String& suffix)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextValueSuffix (suffix);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setColour (juce::Slider::thumbColourId, accentColour);
}
