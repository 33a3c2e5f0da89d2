/*
 * Formats a loudness value as text, picks its colour from the target, and draws it centred in the
 * box.
 */
#include "editor/loudness/VornLoudnessButton.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include "editor/CustomFont.h"
#include "editor/loudness/WarningColour.h"

juce::String makeLoudnessText (float value, float floorLufs)
{
    // The value gets one decimal and no suffix; values at or below floor - 1 print as -Inf, so a
    // floor of -41 shows -Inf from -42 down.
    return juce::Decibels::toString (value, 1, floorLufs - 1.0f, false, "-Inf");
}

VornLoudnessButton::VornLoudnessButton (int floorLufs, bool hold)
    : minLufs ((float) floorLufs), holdMode (hold)
{
}

juce::String VornLoudnessButton::getText() const
{
    return makeLoudnessText (value.load(), minLufs);
}

juce::Colour VornLoudnessButton::getTextColour() const
{
    const auto v = value.load();
    // Only hold mode passes the over-target count and its limit into the colour choice.
    return holdMode ? warningColourWithCount (v, target, count, limit) : warningColour (v, target);
}

void VornLoudnessButton::paint (juce::Graphics& g)
{
    const juce::Rectangle<int> textArea (0, 5, juce::jmax (0, getWidth()), juce::jmax (0, getHeight() - 10));
    g.setFont (getCustomFont().withHeight (15.0f));
    g.setColour (getTextColour());
    g.drawFittedText (getText(), textArea, juce::Justification::centred, 1, 0.0f);
}
