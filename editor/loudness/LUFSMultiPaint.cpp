/*
 * Turns three loudness values into stacked pixel heights and a peak-marker position, then paints
 * them inside a 1 px outline. getSegments maps each value into the interior, keeps for each
 * segment only the part above what was drawn below it, and caps the total at the interior height;
 * paint fills those heights upward from the bottom and draws the marker last, on top of the
 * outline.
 */
#include "editor/loudness/LUFSMultiPaint.h"
#include "editor/Palette.h"

void LUFSMultiPaint::setRange (float minimumLufs, float maximumLufs)
{
    minLufs = minimumLufs;
    maxLufs = maximumLufs;
}

LUFSMultiPaint::Segments LUFSMultiPaint::getSegments() const
{
    const auto ih = juce::jmax (0, getHeight() - 2);
    // Maps a value, capped at maxLufs, from 1 px at minLufs to ih px at maxLufs; with a range of
    // -20..-12 and ih 315, -16 gives 4 * 314 / 8 + 1 = 158.
    const auto scaled = [&] (float v)
    { return (juce::jmin (maxLufs, v) - minLufs) * (float) (ih - 1) / (maxLufs - minLufs) + 1.0f; };

    const auto i = integrated.load();
    const auto s = shortTerm.load();
    const auto m = momentary.load();

    Segments seg;
    auto free = ih;

    auto f1 = 0.0f;
    if (i > minLufs)
    {
        f1 = scaled (i);
        seg.integrated = juce::jmin (free, (int) f1);
        free -= seg.integrated;
    }

    // Only what was actually drawn below counts as the base of the next segment: a short-term
    // value below the scale must not push the momentary segment up (or to infinity).
    auto f2 = 0.0f;
    if (s > i)
    {
        f2 = juce::jmax (0.0f, scaled (s) - f1);
        if (f2 > 0.0f)
        {
            seg.shortTerm = juce::jmin (free, (int) f2);
            free -= seg.shortTerm;
        }
    }

    // Momentary is compared only with integrated; when it lies below a drawn short-term top, f3 is
    // negative and no momentary segment is drawn.
    if (m > i)
    {
        const auto f3 = scaled (m) - f2 - f1;
        if (f3 > 0.0f)
            seg.momentary = juce::jmin (free, (int) f3);
    }

    return seg;
}

std::optional<float> LUFSMultiPaint::getPeakMarkerY() const
{
    if (! (showPeak && peak > minLufs && peak > integrated.load() && peak > shortTerm.load()))
        return std::nullopt;
    const auto h = (float) getHeight();
    // This uses the full height rather than the interior, and the -1.5 centres the 3 px marker on
    // the level row.
    return h - (peak - minLufs) * h / (maxLufs - minLufs) - 1.5f;
}

void LUFSMultiPaint::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto iw = juce::jmax (0, w - 2);
    auto free = juce::jmax (0, h - 2);

    g.setColour (boxBackgroundColour);
    g.fillRect (0, 0, w, h);

    const auto seg = getSegments();
    const auto fillSegment = [&] (int height, juce::Colour colour)
    {
        if (height <= 0)
            return;
        g.setColour (colour);
        // The +1 skips the outline row; free starts at the interior height, so the first segment
        // ends on the bottom interior row and each later one sits directly on top of the previous
        // one.
        g.fillRect (1, free - height + 1, iw, height);
        free -= height;
    };
    fillSegment (seg.integrated, accentColour);
    fillSegment (seg.shortTerm, accentColour.withAlpha (0.5f));
    fillSegment (seg.momentary, textColour.withAlpha (0.5f));

    g.setColour (outlineColour);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);

    if (const auto y = getPeakMarkerY())
    {
        g.setColour (textColour);
        g.fillRect (juce::Rectangle<float> (0.0f, *y, (float) w, 3.0f));
    }
}
