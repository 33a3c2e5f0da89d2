/*
 * Draws one dB scale label in the graphics context's current font, sized to its text's measured
 * width.
 */
#include "editor/meters/DbScale.h"
#include "editor/meters/SignedDbText.h"
#include <cmath>

void drawDbScaleLabel (juce::Graphics& g, float x, float y, float value)
{
    const auto text = makeSignedDbText (value);
    const auto& font = g.getCurrentFont();
    const auto textHeight = (int) font.getHeight();
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (text));

    // The font height is halved by integer division first: an 11-pixel font gives 5, so the box
    // top is y minus 4.75, truncated.
    g.drawFittedText (text, (int) (x + 5.0f + 5.0f), (int) (y + 0.25f - (float) (textHeight / 2)),
                      textWidth, textHeight, juce::Justification::topLeft, 2, 1.0f);
}
