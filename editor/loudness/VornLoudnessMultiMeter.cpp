/*
 * A loudness meter whose scale follows the target: setTarget centres a window of ±rangeLu on it
 * for the LUFSMultiPaint bar. Timer 0 polls the three values every 20 ms, keeps the highest
 * integrated value for the readout until timer 1 empties it each second, counts ticks over the
 * target, and holds the momentary peak for holdTimeMs. paint draws the title, the half-LU scale
 * and the target pointer.
 */
#include "editor/loudness/VornLoudnessMultiMeter.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"
#include "editor/pages/PlainParameterValue.h"
#include "processor/ParameterTable.h"
#include "processor/TarsineR7AudioProcessor.h"

VornLoudnessMultiMeter::VornLoudnessMultiMeter (TarsineR7AudioProcessor& p,
                                                std::function<float()> integrated,
                                                std::function<float()> shortTerm,
                                                std::function<float()> momentary,
                                                juce::String t,
                                                float minimum)
    : processor (&p),
      minLufs (minimum),
      maxLufs (0.0f),
      getIntegrated (std::move (integrated)),
      getShortTerm (std::move (shortTerm)),
      getMomentary (std::move (momentary)),
      title (std::move (t)),
      readout ((int) minimum, true)
{
    addAndMakeVisible (readout);
    addAndMakeVisible (bar);
    // setTarget overwrites minLufs and maxLufs with the target ± rangeLu, so the minimum argument
    // only sets the readout's text floor.
    setTarget (readPlainParameterValue (processor->parameters, parameterIds[lufsTargetRow]));
    startTimer (0, loudness::pollPeriodMs);
    startTimer (1, loudness::heldResetPeriodMs);
}

VornLoudnessMultiMeter::~VornLoudnessMultiMeter()
{
    stopTimer (0);
    stopTimer (1);
}

void VornLoudnessMultiMeter::setTarget (float targetLufs)
{
    target = targetLufs;
    // With a target of -16 and rangeLu 4, the scale runs from -20 to -12.
    maxLufs = targetLufs + rangeLu;
    minLufs = targetLufs - rangeLu;
    bar.setRange (minLufs, maxLufs);
    readout.target = targetLufs;
    readout.count = 0;
    held = loudness::emptyHeld;
    repaint();
}

void VornLoudnessMultiMeter::timerCallback (int timerID)
{
    if (timerID == 0)
        poll();
    else if (timerID == 1)
        held = loudness::emptyHeld;
}

void VornLoudnessMultiMeter::poll()
{
    const auto a = getIntegrated();
    const auto b = getShortTerm();
    const auto c = getMomentary();

    if (a > held)
        held = a;
    if (held > target)
        ++readout.count;
    else
        readout.count = 0;

    // The readout is refreshed only together with the bar, when at least one of the three values
    // has changed.
    if (bar.integrated.load() != a || bar.shortTerm.load() != b || bar.momentary.load() != c)
    {
        bar.integrated = a;
        bar.shortTerm = b;
        bar.momentary = c;
        bar.repaint();
        readout.value = held;
        readout.repaint();
    }

    // A new momentary maximum moves the marker at once and restarts the hold count.
    if (c > peakHold)
    {
        peakHold = c;
        bar.peak = c;
        holdTicks = 0;
        bar.repaint();
    }

    // The marker keeps its level until a later tick raises the emptied hold again.
    if (++holdTicks >= holdTimeMs / loudness::pollPeriodMs)
    {
        // 4000 / 20 gives 200 ticks, so the hold expires about 4 s after the last raise.
        holdTicks = 0;
        peakHold = loudness::emptyBarValue;
    }
}

void VornLoudnessMultiMeter::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto x = (w - barWidth) / 2;
    const auto top = juce::jmin (h, 22);
    const auto bh = juce::jmin (h - top, barHeight);
    // The bar is centred in the space below the 22 px header, which is capped at barHeight; with h
    // 380 the bar sits at y 22 and the readout at 22 + 315 + (380 - 337 - 27) / 2 = 345.
    bar.setBounds (x, top + (bh - barHeight) / 2, barWidth, barHeight);
    readout.setBounds (x, top + bh + (h - top - bh - readoutHeight) / 2, barWidth, readoutHeight);
}

float VornLoudnessMultiMeter::getScaleBottom() const
{
    const auto t = juce::jmin (getHeight(), 15);
    // For any height of at least 22 this gives 15 + 7 + 315 = 337, the bar's bottom edge when the
    // bar sits at y 22.
    return (float) (t + juce::jmin (getHeight() - t, 7) + barHeight);
}

juce::Array<VornLoudnessMultiMeter::ScaleMark> VornLoudnessMultiMeter::getScaleMarks() const
{
    juce::Array<ScaleMark> marks;
    const auto bottom = getScaleBottom();
    // The marks step in half LU between the two ends truncated toward zero, and any mark that
    // lands above y 22, over the bar's top, is dropped.
    const auto last = (float) (int) maxLufs;
    for (auto v = (float) (int) minLufs; v <= last; v += 0.5f)
    {
        const auto y = bottom - (float) barHeight * (v - minLufs) / (maxLufs - minLufs);
        // With a target of -16.5 the range is -20.5..-12.5: the steps start at -20, -12.5 lands
        // exactly on 22 and is kept, and -12 lands at about 2.3 and is skipped.
        if (y < 22.0f)
            continue;
        marks.add ({ v, y, v == std::floor (v) });
    }
    return marks;
}

void VornLoudnessMultiMeter::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto t = juce::jmin (getHeight(), 15);

    g.setFont (getCustomFont().withHeight (15.0f));
    g.setColour (textColour);
    g.drawFittedText (title, 0, 0, w, t, juce::Justification::centred, 1, 0.0f);

    const auto x = (float) ((w - barWidth) / 2);
    const auto bottom = getScaleBottom();
    const auto scaleX = x + (float) barWidth;

    const auto font = getCustomFont().withHeight (11.0f);
    g.setFont (font);
    const auto u = (int) font.getHeight();

    for (const auto& mark : getScaleMarks())
    {
        // Whole-LU marks get a 10 px tick and a label 15 px to the right of the scale, centred on
        // the tick by half the truncated font height; half-LU marks get only a 5 px tick.
        const auto length = mark.labelled ? 10.0f : 5.0f;
        g.fillRect (juce::Rectangle<float> (scaleX, mark.y - 0.5f, length, 1.0f));
        if (mark.labelled)
            g.drawFittedText (juce::String ((int) mark.value), (int) (scaleX + 15.0f), (int) (mark.y - (float) (u / 2)),
                              40, u, juce::Justification::left, 1, 0.0f);
    }

    // The target is always the middle of the scale.
    juce::Path pointer;
    // The tip touches the bar's left edge 157 px above the scale bottom, about half of the 315 px
    // bar, with an 18 px deep, 16 px tall base to its left.
    pointer.addTriangle (x, bottom - 157.0f, x - 18.0f, bottom - 149.0f, x - 18.0f, bottom - 165.0f);
    g.setColour (warningAmberColour);
    g.fillPath (pointer);
}
