/*
 * Shows a title and a held loudness as one line of text, and repaints only when the held value
 * moves.
 */
#include "editor/loudness/VornLUFSReading.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"
#include "editor/loudness/VornLoudnessButton.h"

VornLUFSReading::VornLUFSReading (std::function<float()> g, juce::String t, float minimum)
    : getter (std::move (g)), title (std::move (t)), minLufs (minimum)
{
    // Unqualified, these names are the class's own constants, so timer 0 polls every 80 ms and
    // timer 1 empties held every 20 ms.
    startTimer (0, pollPeriodMs);
    startTimer (1, heldResetPeriodMs);
}

VornLUFSReading::~VornLUFSReading()
{
    stopTimer (0);
    stopTimer (1);
}

void VornLUFSReading::timerCallback (int timerID)
{
    if (timerID == 0)
    {
        const auto v = getter();
        // held only rises between resets; each reset puts it back to loudness::emptyHeld.
        if (v > held)
            held = v;
        if (held != shown.load())
        {
            shown = held;
            repaint();
        }
    }
    else if (timerID == 1)
    {
        held = loudness::emptyHeld;
    }
}

juce::String VornLUFSReading::getText() const
{
    return title + "  " + makeLoudnessText (shown.load(), minLufs) + " LUFS";
}

void VornLUFSReading::paint (juce::Graphics& g)
{
    g.setFont (getCustomFont().withHeight (15.0f));
    g.setColour (textColour);
    // The text box leaves 10 px free at each side.
    g.drawFittedText (getText(), 10, 0, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight()),
                      juce::Justification::centred, 1, 0.0f);
}
