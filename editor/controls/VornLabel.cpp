/*
 * Draws each stored line centred in its own horizontal band, stacked from the top, in the custom
 * font at fontHeight and in captionColour.
 */
#include "editor/controls/VornLabel.h"
#include "editor/CustomFont.h"

VornLabel::VornLabel (juce::String text)
{
    lines.add (std::move (text));
}

void VornLabel::paint (juce::Graphics& g)
{
    g.setColour (captionColour);
    g.setFont (getCustomFont().withHeight (fontHeight));

    const auto width = getWidth();
    const auto height = getHeight();
    const auto lineCount = juce::jmax (1, lines.size());
    // Each line gets at most half the height, so one line in 40 px fills only the top 20; three
    // lines in 30 px get 10 each, and remaining cuts off whatever would overflow.
    const auto lineHeight = juce::jmin (height / 2, height / lineCount);

    auto y = 0;
    auto remaining = height;

    for (const auto& line : lines)
    {
        const auto band = juce::jmin (lineHeight, remaining);
        g.drawFittedText (line, 0, y, width, band, juce::Justification::centred, 1, 1.0f);
        y += band;
        remaining -= band;
    }
}
