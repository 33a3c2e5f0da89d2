/*
 * Connects a getter to a LUFSPaint bar and a VornLoudnessButton readout, and draws the title and
 * scale itself. Timer 0 calls poll every 20 ms. poll keeps the highest value since timer 1 last
 * emptied it (every 1000 ms), counts ticks over the target, and pushes values into the children
 * only when they changed.
 */
#include "editor/loudness/VornLoudnessMeter.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"
#include "editor/meters/DbScale.h"

VornLoudnessMeter::VornLoudnessMeter (std::function<float()> g, juce::String t, float minimum, float maximum, bool hold)
    : minLufs (minimum),
      maxLufs (maximum),
      holdMode (hold),
      getter (std::move (g)),
      title (std::move (t)),
      bar ((int) minimum, (int) maximum, hold),
      readout ((int) minimum, hold)
{
    addAndMakeVisible (readout);
    addAndMakeVisible (bar);
    startTimer (0, loudness::pollPeriodMs);
    startTimer (1, loudness::heldResetPeriodMs);
}

VornLoudnessMeter::~VornLoudnessMeter()
{
    stopTimer (0);
    stopTimer (1);
}

void VornLoudnessMeter::setTarget (float targetLufs)
{
    // A new target restarts both over-target counts and the held value, so time spent over the old
    // target does not carry over.
    target = targetLufs;
    bar.target = targetLufs;
    readout.target = targetLufs;
    bar.count = 0;
    readout.count = 0;
    held = loudness::emptyHeld;
}

void VornLoudnessMeter::clearHeld()
{
    held = loudness::emptyHeld;
}

void VornLoudnessMeter::timerCallback (int timerID)
{
    if (timerID == 0)
        poll();
    else if (timerID == 1)
        held = loudness::emptyHeld;
}

void VornLoudnessMeter::poll()
{
    const auto v = getter();
    if (v > held)
        held = v;

    // The over-target count runs on every tick, whether or not anything repaints.
    if (holdMode)
    {
        // At 20 ms per tick, the default limit of 750 is reached after 15 s with the held value
        // above the target; a single tick at or below the target resets the count.
        if (held > target)
        {
            ++bar.count;
            ++readout.count;
        }
        else
        {
            bar.count = 0;
            readout.count = 0;
        }
    }

    if (bar.value.load() == v && bar.held.load() == held)
        return;

    bar.value = v;
    bar.held = held;
    bar.repaint();
    readout.value = holdMode ? held : v;
    readout.repaint();
}

void VornLoudnessMeter::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto x = (w - barWidth) / 2;
    bar.setBounds (x, juce::jmin (h, 22), barWidth, barHeight);
    const auto b = juce::jmin (h - juce::jmin (h, 22), readoutHeight);
    // With enough height, b equals readoutHeight and the readout sits flush with the bottom; on a
    // short component b shrinks and the negative half-difference moves the readout up.
    readout.setBounds (x, h - b + (b - readoutHeight) / 2, barWidth, readoutHeight);
}

void VornLoudnessMeter::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto t = juce::jmin (h, 15);

    g.setFont (getCustomFont().withHeight (15.0f));
    g.setColour (textColour);
    g.drawFittedText (title, 0, 0, w, t, juce::Justification::centred, 1, 0.0f);

    const auto x = (float) ((w - barWidth) / 2 + barWidth);
    // 15 px of title, a 7 px gap and barHeight add up to 272, the bar's bottom edge when the bar
    // sits at y 22.
    const auto bottom = (float) (t + juce::jmin (h - t, 7) + barHeight);

    g.setFont (getCustomFont().withHeight (11.0f));

    for (size_t i = 0; i < scaleMarks.size(); ++i)
    {
        const auto mark = (float) scaleMarks[i];
        auto y = bottom - (float) barHeight * (mark - minLufs) / (maxLufs - minLufs);
        // The first five marks move half a pixel up and the rest half a pixel down.
        y += i <= 4 ? -0.5f : 0.5f;
        g.fillRect (juce::Rectangle<float> (x, y, 5.0f, 0.5f));
        drawDbScaleLabel (g, x, y, mark);
    }
}
