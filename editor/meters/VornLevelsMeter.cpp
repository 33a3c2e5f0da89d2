/*
 * Paints two channel bars with titles and a shared dB scale, feeding them from four getters. A 20
 * ms timer copies new levels into the bars' atomic fields and repaints them; a 1 s timer lowers
 * both holds, which show on the next repaint.
 */
#include "editor/meters/VornLevelsMeter.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"
#include "editor/meters/DbScale.h"

VornLevelsMeter::VornLevelsMeter (std::function<float()> leftPeak, std::function<float()> rightPeak,
                                  std::function<float()> leftRms, std::function<float()> rightRms)
    : getLeftPeak (std::move (leftPeak)),
      getRightPeak (std::move (rightPeak)),
      getLeftRms (std::move (leftRms)),
      getRightRms (std::move (rightRms)),
      leftBar ((int) minDb, (int) maxDb),
      rightBar ((int) minDb, (int) maxDb)
{
    addAndMakeVisible (leftBar);
    addAndMakeVisible (rightBar);
    startTimer (pollTimer, 20);
    startTimer (holdResetTimer, 1000);
}

VornLevelsMeter::~VornLevelsMeter()
{
    stopTimer (pollTimer);
    stopTimer (holdResetTimer);
}

void VornLevelsMeter::resized()
{
    // The bars start 22 pixels down, which is the 15-pixel title plus the 7-pixel gap that paint
    // uses for the scale.
    const auto top = juce::jmin (getHeight(), 22);
    leftBar.setBounds (0, top, barWidth, barHeight);
    rightBar.setBounds (barWidth, top, barWidth, barHeight);
}

void VornLevelsMeter::paint (juce::Graphics& g)
{
    const auto height = getHeight();

    g.setFont (getCustomFont().withHeight (15.0f));
    g.setColour (textColour);
    const auto titleHeight = juce::jmin (height, 15);
    g.drawFittedText ("L", 0, 0, barWidth, titleHeight, juce::Justification::centred, 1, 0.0f);
    g.drawFittedText ("R", barWidth, 0, barWidth, titleHeight, juce::Justification::centred, 1, 0.0f);

    const auto originX = (float) (2 * barWidth);
    // With a full height, bottom is 15 + 7 + 315 = 337, the bars' bottom edge.
    const auto bottom = (float) (titleHeight + juce::jmin (height - titleHeight, 7) + barHeight);
    // Each of the 14 steps covers 5 dB over 315 pixels, 22.5 pixels apiece.
    const auto step = (float) barHeight / 14.0f;

    g.setFont (getCustomFont().withHeight (11.0f));

    for (int i = 0; i <= 14; ++i)
    {
        auto y = bottom - (float) i * step;
        y += i < 7 ? -0.5f : 0.5f;

        // Even marks are long and labelled every 10 dB from -60 to +10; odd marks are half length.
        g.fillRect (originX, y, (i % 2 == 0) ? 5.0f : 2.5f, 0.5f);

        if (i % 2 == 0)
            drawDbScaleLabel (g, originX, y, minDb + 5.0f * (float) i);
    }
}

void VornLevelsMeter::pollLevels()
{
    // Each getter is compared with the value last stored; the stores below read the getters again.
    const auto unchanged = getLeftPeak() == leftBar.peakDb
                        && getRightPeak() == rightBar.peakDb
                        && getLeftRms() == leftBar.rmsDb
                        && getRightRms() == rightBar.rmsDb;
    if (unchanged)
        return;

    leftBar.peakDb = getLeftPeak();
    rightBar.peakDb = getRightPeak();
    leftBar.rmsDb = getLeftRms();
    rightBar.rmsDb = getRightRms();
    leftBar.repaint();
    rightBar.repaint();
}

void VornLevelsMeter::timerCallback (int timerID)
{
    if (timerID == pollTimer)
    {
        pollLevels();
    }
    else if (timerID == holdResetTimer)
    {
        // Setting the hold below minDb lets the next painted peak replace it; until then the line
        // sits at the bottom: at -61, holdLineY for 313 inner rows clamps to 314.
        leftBar.holdDb = minDb - 1.0f;
        rightBar.holdDb = minDb - 1.0f;
    }
}
