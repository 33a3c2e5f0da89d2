/*
 * The slider polls a getter every 20 ms and sets its thumb colour again only when the frozen value
 * changes.
 */
#include "editor/controls/VornFreezeSlider.h"
#include "editor/Palette.h"

VornFreezeSlider::VornFreezeSlider (std::function<int()> isFrozenGetter)
    : isFrozen (std::move (isFrozenGetter))
{
    // The range runs from -60 to 0 with interval 0, so values are not snapped.
    setRange (-60.0, 0.0, 0.0);
    setSliderSnapsToMousePosition (false);
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setMouseDragSensitivity (315);
    setLookAndFeel (&lookAndFeel);
    updateActiveColour();
    startTimer (20);
}

VornFreezeSlider::~VornFreezeSlider()
{
    stopTimer();
    // The owned look-and-feel is destroyed after this body runs, so the slider has to stop
    // referring to it first.
    setLookAndFeel (nullptr);
}

int VornFreezeSlider::readFrozen() const
{
    // Without a getter, the slider counts as never frozen.
    return isFrozen != nullptr ? isFrozen() : 0;
}

void VornFreezeSlider::updateActiveColour()
{
    frozen = readFrozen();
    setColour (juce::Slider::thumbColourId, frozen != 0 ? accentColour : inactiveThumbColour);
    repaint();
}

void VornFreezeSlider::timerCallback()
{
    if (readFrozen() != frozen)
        updateActiveColour();
}
