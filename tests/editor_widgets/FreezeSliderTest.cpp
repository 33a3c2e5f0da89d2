/*
 * Tests VornFreezeSlider, whose thumb colour follows a gate getter: accent while the getter
 * returns nonzero, the inactive colour at zero. The state is read at construction and again on
 * each timer tick. The last test fixes the slider's style and range and checks that it does not
 * snap to the mouse.
 */
#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "editor/controls/VornFreezeSlider.h"

TEST (FreezeSlider, ThumbFollowsTheFreezeGateState)
{
    int gate = 1;
    VornFreezeSlider slider ([&gate] { return gate; });

    // The state is read at construction.
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), accentColour);

    // The steps repeat 0 to show a steady state holds, and use 2 to show that any nonzero gate
    // counts as closed.
    const struct { int gate; juce::Colour thumb; } steps[] = {
        { 0, inactiveThumbColour }, { 0, inactiveThumbColour }, { 1, accentColour }, { 2, accentColour }, { 0, inactiveThumbColour },
    };

    for (const auto& step : steps)
    {
        gate = step.gate;
        slider.timerCallback();
        EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), step.thumb) << step.gate;
    }
}

TEST (FreezeSlider, TurnsAccentWithinATimerPeriodOfTheGateClosing)
{
    std::atomic<int> gate { 0 };
    VornFreezeSlider slider ([&gate] { return gate.load(); });
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), inactiveThumbColour);

    gate = 1;
    // No timerCallback is called here, so the change must come from the slider's own running timer
    // within one second.
    EXPECT_TRUE (widget_test::pumpUntil ([&] { return slider.findColour (juce::Slider::thumbColourId) == accentColour; }, 1000));

    gate = 0;
    EXPECT_TRUE (widget_test::pumpUntil ([&] { return slider.findColour (juce::Slider::thumbColourId) == inactiveThumbColour; }, 1000));
}

TEST (FreezeSlider, IsAVerticalSliderFromMinus60To0ThatDoesNotJumpToTheMouse)
{
    VornFreezeSlider slider ([] { return 0; });
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (slider.getMinimum(), -60.0);
    EXPECT_EQ (slider.getMaximum(), 0.0);
    EXPECT_FALSE (slider.getSliderSnapsToMousePosition());
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
}
