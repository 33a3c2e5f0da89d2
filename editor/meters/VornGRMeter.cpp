/*
 * Draws a gain-reduction bar from a polled value. The timer reads the getter and repaints on
 * change; paint then asks getValueText and getUnfilledHeight for the text and bar size, while
 * drawScale draws ticks from a separate scale range that setScaleRange may change.
 */
#include "editor/meters/VornGRMeter.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"
#include "editor/meters/DbScale.h"

VornGRMeter::VornGRMeter (std::function<float()> g, juce::String meterTitle, float min, float max)
    : getter (std::move (g)),
      title (std::move (meterTitle)),
      minDb (min),
      maxDb (max),
      scaleMinDb (min),
      scaleMaxDb (max)
{
    // Polls every 60 ms; the destructor stops the timer before the getter and its captures go
    // away.
    startTimer (60);
}

VornGRMeter::~VornGRMeter() { stopTimer(); }

void VornGRMeter::setScaleRange (float min, float max)
{
    scaleMinDb = min;
    scaleMaxDb = max;
    repaint();
}

void VornGRMeter::timerCallback()
{
    // The getter is called once to compare and again to store, so the stored value is the later of
    // the two reads.
    if (getter() != value)
    {
        value = getter();
        repaint();
    }
}

juce::String VornGRMeter::getValueText() const
{
    const auto v = value.load();
    // With a bar minimum of -10, any value at or below -11 shows "MAX".
    if (v <= minDb - 1.0f)
        return "MAX";

    // For example 0 shows "+0.0" and -3.04 shows "-3.0".
    return (v >= 0.0f ? "+" : "") + juce::String (v, 1);
}

int VornGRMeter::getUnfilledHeight() const
{
    const auto v = value.load();
    // Values of 0 and above, and NaN, leave the whole bar unfilled.
    if (! (v < 0.0f))
        return barHeight;

    // The value is clamped to minDb first; with -10 to 0 and v = -4, 6 * 250 / 10 gives 150
    // unfilled pixels, so 100 are filled from the top.
    return juce::jmin (barHeight, (int) ((juce::jmax (minDb, v) - minDb) * (float) barHeight / (maxDb - minDb)));
}

void VornGRMeter::drawScale (juce::Graphics& g, float x, float bottom) const
{
    // The form depends only on an exact -10 minimum: six labelled marks 50 px apart from -10 to 0
    // dB, otherwise nine marks 31.25 px apart from -40 to 0 dB with labels on every other mark.
    const bool limiterScale = scaleMinDb == -10.0f;
    const int marks = limiterScale ? 6 : 9;
    const float spacing = limiterScale ? (float) barHeight / 5.0f : (float) barHeight * 0.125f;
    const float firstValue = limiterScale ? -10.0f : -40.0f;
    const float valueStep = limiterScale ? 2.0f : 5.0f;
    const int firstUpperMark = limiterScale ? 3 : 4;

    for (int i = 0; i < marks; ++i)
    {
        auto y = bottom - (float) i * spacing;
        // Lower marks move up half a pixel and upper ones down half a pixel.
        y += i < firstUpperMark ? -0.5f : 0.5f;
        g.fillRect (x, y, 5.0f, 0.5f);

        if (limiterScale || i % 2 == 0)
            drawDbScaleLabel (g, x, y, firstValue + valueStep * (float) i);
    }
}

void VornGRMeter::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.setFont (getCustomFont().withHeight (15.0f));
    g.setColour (textColour);
    const auto titleHeight = juce::jmin (height, 15);
    g.drawFittedText (title, 0, 0, width, titleHeight, juce::Justification::centred, 1, 0.0f);

    g.setFont (getCustomFont().withHeight (11.0f));
    const auto valueHeight = juce::jmin (height - titleHeight, 11);
    g.setColour (nearBlackColour);
    g.drawFittedText (getValueText(), 0, height - valueHeight, width, valueHeight, juce::Justification::centred, 1, 0.0f);

    const auto x0 = (width - barWidth) / 2;
    const auto y0 = titleHeight + juce::jmin (height - titleHeight - valueHeight, 7);
    g.setColour (boxBackgroundColour);
    g.fillRect (x0, y0, barWidth, barHeight);

    g.setColour (textColour);
    drawScale (g, (float) (x0 + barWidth), (float) (y0 + barHeight));

    // A value of 0 or above draws no fill at all.
    if (value < 0.0f)
    {
        g.setColour (accentColour);
        g.fillRect (x0, y0, barWidth, barHeight - getUnfilledHeight());
    }

    g.setColour (outlineColour);
    g.drawRect (juce::Rectangle<int> (x0, y0, barWidth, barHeight).toFloat(), 1.0f);
}
