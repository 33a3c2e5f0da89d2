/*
 * Draws the caption centred, with a one-pixel rule at mid-height filling the space on each side.
 */
#include "editor/controls/FreezeLabel.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"

void FreezeLabel::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto font = getCustomFont().withHeight (15.0f);
    const auto textWidth = getTextWidthRoundedUp (font, text);

    g.setFont (font);
    g.setColour (textColour);
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1, 1.0f);

    // A width of 200 and a text width of 100 give 50-pixel rules, one from 0 to 50 and one from
    // 150 to 200.
    const auto ruleWidth = (width - textWidth) / 2;
    g.drawRect (0, height / 2, ruleWidth, 1, 1);
    g.drawRect (width / 2 + textWidth / 2, height / 2, ruleWidth, 1, 1);
}
