/*
 * Paints a loudness bar: a fill rising from the bottom of a 1 px outline and, in hold mode, a 2 px
 * line at the held value, coloured from the target, the over-target count and its limit.
 */
#include "editor/loudness/LUFSPaint.h"
#include "editor/Palette.h"
#include "editor/loudness/WarningColour.h"

LUFSPaint::LUFSPaint (int minimumLufs, int maximumLufs, bool hold)
    : minLufs ((float) minimumLufs), maxLufs ((float) maximumLufs), holdMode (hold)
{
}

int LUFSPaint::getFillHeight() const
{
    const auto ih = juce::jmax (0, getHeight() - 2);
    const auto v = value.load();
    // The negated test also gives an empty bar for a NaN value.
    if (! (v > minLufs))
        return 0;
    const auto m = (int) ((juce::jmin (maxLufs, v) - minLufs) * (float) (ih - 1) / (maxLufs - minLufs) + 1.0f);
    return juce::jmin (ih, m);
}

int LUFSPaint::getHeldLineY() const
{
    const auto ih = juce::jmax (0, getHeight() - 2);
    const auto e = juce::jmin (maxLufs, held.load());
    // The inverse mapping puts maxLufs on row 1 and minLufs on row ih; with -40..0 and ih 248, -20
    // gives 20 * -247 / 40 + 248 = 124.5, which truncates to 124.
    auto y = (e - minLufs) * (float) (1 - ih) / (maxLufs - minLufs) + (float) ih;
    y = y < 1.0f ? 1.0f : juce::jmin ((float) (ih + 1), y);
    return (int) y;
}

void LUFSPaint::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto iw = juce::jmax (0, w - 2);
    const auto ih = juce::jmax (0, h - 2);

    g.setColour (boxBackgroundColour);
    g.fillRect (0, 0, w, h);

    if (value.load() > minLufs)
    {
        const auto m = getFillHeight();
        g.setColour (accentColour.withAlpha (1.0f));
        g.fillRect (1, ih - m + 1, iw, m);
    }

    const auto heldNow = held.load();
    if (holdMode && heldNow > minLufs)
    {
        g.setColour (warningColourWithCount (juce::jmin (maxLufs, heldNow), target, count, limit));
        g.fillRect (1, getHeldLineY(), iw, 2);
    }

    g.setColour (outlineColour);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);
}
