/*
 * Two lamp components that show an integer flag read through a getter: a bare lamp, and one with a
 * caption beside it. Each polls its getter every 20 ms from a timer and repaints only when the
 * value changes, so paint just reads the stored state. The lamp is a 22-pixel circle, lit in its
 * colour for any non-zero value.
 */
#include "editor/controls/VornGateMeter.h"
#include "editor/Palette.h"

namespace
{
constexpr float lampSize = 22.0f;
// This margin is kept on every side before lamps and captions are placed.
constexpr int inset = 5;

void drawLamp (juce::Graphics& g, juce::Rectangle<float> box, bool lit, juce::Colour litColour)
{
    g.setColour (lit ? litColour : boxBackgroundColour);
    g.fillEllipse (box);
    g.setColour (outlineColour);
    g.drawEllipse (box, 1.0f);
}

// The polling rule of both lamps: repaint only when the getter's value changed.
void pollLamp (juce::Component& lamp, const std::function<int()>& getter, std::atomic<int>& state)
{
    if (getter() != state)
    {
        state = getter();
        lamp.repaint();
    }
}
} // namespace

VornGateMeter::VornGateMeter (std::function<int()> g) : getter (std::move (g))
{
    startTimer (20);
}

VornGateMeter::~VornGateMeter() { stopTimer(); }

juce::Rectangle<float> VornGateMeter::getLampBounds() const
{
    // Sizes are clamped at zero so that tiny components do not give negative sizes.
    const auto innerWidth = juce::jmax (0, getWidth() - 2 * inset);
    const auto innerHeight = juce::jmax (0, getHeight() - 2 * inset);
    // The lamp is centred in the inset area: a 100 by 40 meter gives an inner area of 90 by 30 and
    // a lamp at (39, 9).
    return { (float) (innerWidth / 2 + inset) - lampSize / 2, (float) (innerHeight / 2 + inset) - lampSize / 2,
             lampSize, lampSize };
}

void VornGateMeter::paint (juce::Graphics& g)
{
    drawLamp (g, getLampBounds(), state != 0, accentColour);
}

void VornGateMeter::timerCallback() { pollLamp (*this, getter, state); }

VornLabelledGateMeter::VornLabelledGateMeter (std::function<int()> g, juce::String text, int lampLayout,
                                              juce::Colour litColour)
    : getter (std::move (g)), label (std::move (text)), onColour (litColour), layout (lampLayout)
{
    startTimer (20);
}

VornLabelledGateMeter::~VornLabelledGateMeter() { stopTimer(); }

juce::Rectangle<float> VornLabelledGateMeter::getLampBounds() const
{
    const auto innerWidth = juce::jmax (0, getWidth() - 2 * inset);
    const auto innerHeight = juce::jmax (0, getHeight() - 2 * inset);
    // The lamp takes a column of at most 37 pixels at one end, and the caption fills the rest.
    const auto column = juce::jmin (innerWidth, 37);
    const auto y = (float) (innerHeight / 2 + inset) - lampSize / 2;
    // With a width of 200 the inner width is 190: on the right the lamp sits at x 165, on the left
    // at x 12.
    const auto x = layout == lampRight ? (float) (innerWidth - column + column / 2 + inset) - lampSize / 2
                                       : (float) (column / 2 + inset) - lampSize / 2;
    return { x, y, lampSize, lampSize };
}

juce::Rectangle<int> VornLabelledGateMeter::getCaptionBounds() const
{
    const auto innerWidth = juce::jmax (0, getWidth() - 2 * inset);
    const auto innerHeight = juce::jmax (0, getHeight() - 2 * inset);
    const auto column = juce::jmin (innerWidth, 37);
    // The caption starts at the inset when the lamp is on the right, or after the column when the
    // lamp is on the left: x 5 or x 42, width 153 in both cases.
    const auto x = layout == lampRight ? inset : column + inset;
    return { x, inset, innerWidth - column, innerHeight };
}

void VornLabelledGateMeter::paint (juce::Graphics& g)
{
    // The lamp colour is the one passed in, not the accent colour used by the bare meter.
    drawLamp (g, getLampBounds(), state != 0, onColour);

    g.setColour (textColour);
    // Only the height of the current font changes; the typeface stays whatever the graphics
    // context already has.
    g.setFont (g.getCurrentFont().withHeight (18.0f));
    const auto justification = layout == lampRight ? juce::Justification::centredRight
                                                   : juce::Justification::centredLeft;
    g.drawFittedText (label, getCaptionBounds(), justification, 1, 0.0f);
}

void VornLabelledGateMeter::timerCallback() { pollLamp (*this, getter, state); }
