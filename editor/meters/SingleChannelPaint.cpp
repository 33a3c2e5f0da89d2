/*
 * Paints one channel's level bar from atomic peak and RMS values written by its owner, and updates
 * and draws the held peak while painting.
 */
#include "editor/meters/SingleChannelPaint.h"
#include "editor/Palette.h"

SingleChannelPaint::SingleChannelPaint (int min, int max)
    : minDb ((float) min), maxDb ((float) max)
{
}

int SingleChannelPaint::barHeightFor (float levelDb, int innerHeight) const
{
    const auto level = juce::jmin (maxDb, levelDb);
    // A level at minDb maps to 1 pixel and one at maxDb to the whole inner height; with -60 to +10
    // and 313 inner pixels, 0 dB gives 60 * 312 / 70 + 1, about 268 pixels.
    const auto height = (int) ((level - minDb) * (float) (innerHeight - 1) / (maxDb - minDb) + 1.0f);
    return juce::jmin (innerHeight, height);
}

int SingleChannelPaint::holdLineY (int innerHeight) const
{
    // Inverse of the bar mapping: a hold at maxDb lands on row 1 and one at minDb on row
    // innerHeight.
    auto y = (holdDb - minDb) * (float) (1 - innerHeight) / (maxDb - minDb) + (float) innerHeight;
    // The line is kept between row 1 and row innerHeight + 1, so a hold below minDb still draws at
    // the bottom.
    y = y < 1.0f ? 1.0f : juce::jmin ((float) (innerHeight + 1), y);
    return (int) y;
}

juce::Colour SingleChannelPaint::holdLineColour() const
{
    // The colour thresholds are fixed at -1 and 0 dB and do not depend on the bar's range.
    if (holdDb < -1.0f)
        return textColour;
    if (holdDb < 0.0f)
        return warningAmberColour;
    return overRedColour;
}

void SingleChannelPaint::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto innerWidth = juce::jmax (0, width - 2);
    const auto innerHeight = juce::jmax (0, height - 2);

    g.setColour (boxBackgroundColour);
    g.fillRect (0, 0, width, height);

    const auto peak = peakDb.load();
    const auto rms = rmsDb.load();

    // Levels at or below minDb draw no bar.
    if (peak > minDb)
    {
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x80));
        const auto m = barHeightFor (peak, innerHeight);
        g.fillRect (1, 1 + innerHeight - m, innerWidth, m);
    }

    if (rms > minDb)
    {
        g.setColour (accentColour.withAlpha ((juce::uint8) 0xff));
        const auto m = barHeightFor (rms, innerHeight);
        g.fillRect (1, 1 + innerHeight - m, innerWidth, m);
    }

    // The hold rises here, before its line is drawn, so the line never sits below the current
    // peak; only an outside reset lowers it.
    if (peak > holdDb)
        holdDb = peak;

    g.setColour (holdLineColour());
    g.fillRect (1, holdLineY (innerHeight), innerWidth, 2);

    g.setColour (outlineColour);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
