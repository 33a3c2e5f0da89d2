/*
 * Checks the level panel built over a processor and a panel index. It covers the layout of the
 * meter, the freeze-gate slider and the Input/Output toggle. A click on either panel's toggle
 * writes one shared processor flag and both stored choices, and the other panel moves with it.
 * Further tests cover the toggle's look, the slider's link to the freeze gate parameter, the
 * meter's read-outs, and teardown with the attachment still in place.
 */
#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "editor/meters/VornLevels.h"
#include "processor/StateProperties.h"
#include "processor/TarsineR7AudioProcessor.h"

namespace
{
// Gives every test its own processor, so the shared levels flag and the stored state start fresh.
class LevelPanel : public ::testing::Test
{
protected:
    std::unique_ptr<TarsineR7AudioProcessor> processor = widget_test::makeProcessor();
};
} // namespace

TEST_F (LevelPanel, LayoutPutsTheSliderLeftOfTheMeterAndTheToggleBelow)
{
    // For a height of 391 the numbers add up: 7 + 346 = 353 is the toggle's top and 353 + 38 = 391
    // its bottom. At 60 wide the slider gets no width and the meter takes the whole width. At 200
    // high the toggle gets no height and the meter runs to the bottom (7 + 193 = 200).
    const struct
    {
        int width, height;
        juce::Rectangle<int> meter, slider, toggle;
    } cases[] = {
        { 140, 391, { 35, 7, 105, 346 }, { 17, 7, 18, 346 }, { 0, 353, 140, 38 } },
        { 207, 391, { 69, 7, 138, 346 }, { 51, 7, 18, 346 }, { 0, 353, 207, 38 } },
        { 60, 391, { 0, 7, 60, 346 }, { 0, 7, 0, 346 }, { 0, 353, 60, 38 } },
        { 140, 200, { 35, 7, 105, 193 }, { 17, 7, 18, 193 }, { 0, 200, 140, 0 } },
    };

    // One panel is resized through every case, so each layout must follow from the size alone and
    // not from the case before it.
    VornLevels panel (*processor, 0);
    for (const auto& c : cases)
    {
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getMeter().getBounds(), c.meter) << c.width << "x" << c.height;
        EXPECT_EQ (panel.getFreezeSlider().getBounds(), c.slider) << c.width << "x" << c.height;
        EXPECT_EQ (panel.getToggle().getBounds(), c.toggle) << c.width << "x" << c.height;
    }
}

TEST_F (LevelPanel, ToggleMovesTheTapsStoresBothChoicesAndTheOtherPanelFollows)
{
    for (const int clickedIndex : { 0, 1 })
    {
        SCOPED_TRACE ("clicked panel " + juce::String (clickedIndex));
        auto& state = processor->parameters.state;
        // Reset before each clicked panel, so the first click of the inner loop turns the flag on
        // and the second turns it off.
        processor->setLevelsPost (false);

        VornLevels processingPanel (*processor, 0), loudnessPanel (*processor, 1);
        auto& clicked = clickedIndex == 0 ? processingPanel : loudnessPanel;
        auto& other = clickedIndex == 0 ? loudnessPanel : processingPanel;
        clicked.setSize (140, 391);
        other.setSize (140, 391);
        ASSERT_TRUE (clicked.getFreezeSlider().isVisible());

        for (const bool expectOutput : { true, false })
        {
            clicked.getToggle().triggerClick();
            ASSERT_TRUE (widget_test::pumpUntil ([&] { return clicked.getToggle().getToggleState() == expectOutput; }));

            EXPECT_EQ (processor->levelsPost.load(), expectOutput);
            EXPECT_EQ ((bool) state.getProperty (StateProperties::levelsToggleA), expectOutput);
            EXPECT_EQ ((bool) state.getProperty (StateProperties::levelsToggleB), expectOutput);
            EXPECT_EQ (other.getToggle().getToggleState(), expectOutput) << "the other panel follows at once";
            for (auto* panel : { &clicked, &other })
                EXPECT_EQ (panel->getFreezeSlider().isVisible(), ! expectOutput);
        }
    }
}

TEST_F (LevelPanel, ShowsTheSharedFlagWhateverItsOwnStoredChoiceSays)
{
    auto& state = processor->parameters.state;
    // The two stored choices disagree and the flag matches only one of them, so the panels must
    // show the flag alone.
    state.setProperty (StateProperties::levelsToggleA, false, nullptr);
    state.setProperty (StateProperties::levelsToggleB, true, nullptr);
    processor->levelsPost = false;

    VornLevels processingPanel (*processor, 0), loudnessPanel (*processor, 1);
    for (auto* panel : { &processingPanel, &loudnessPanel })
    {
        EXPECT_FALSE (panel->getToggle().getToggleState());
        EXPECT_TRUE (panel->getFreezeSlider().isVisible());
    }

    // Setting the flag through the processor, with no click at all, must still move both panels.
    processor->setLevelsPost (true);
    for (auto* panel : { &processingPanel, &loudnessPanel })
    {
        EXPECT_TRUE (panel->getToggle().getToggleState());
        EXPECT_FALSE (panel->getFreezeSlider().isVisible());
    }
}

TEST_F (LevelPanel, ToggleFaceIsGreyInBothStatesAndOnlyItsTextTellsThemApart)
{
    VornLevels panel (*processor, 0);
    auto& toggle = panel.getToggle();
    EXPECT_EQ (toggle.faceOnColour, panelGreyColour);
    EXPECT_EQ (toggle.faceOffColour, panelGreyColour);
    EXPECT_TRUE (toggle.multiLine);
    EXPECT_EQ (toggle.offWords, juce::StringArray ("Input"));
    EXPECT_EQ (toggle.onWords, juce::StringArray ("Output"));
    EXPECT_EQ (toggle.getTitle(), "Input Output Meter Toggle");
}

TEST_F (LevelPanel, FreezeSliderSetsTheFreezeGateThreshold)
{
    VornLevels panel (*processor, 0);
    auto* parameter = processor->parameters.getParameter ("Freeze Gate Threshold");
    ASSERT_NE (parameter, nullptr);

    auto& slider = panel.getFreezeSlider();
    EXPECT_EQ (slider.getMinimum(), (double) parameter->getNormalisableRange().start);
    EXPECT_EQ (slider.getMaximum(), (double) parameter->getNormalisableRange().end);

    // A synchronous notification lets the slider's attachment pass the value on before the check,
    // and -40 is read back in the parameter's own units.
    slider.setValue (-40.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), -40.0f);
}

TEST_F (LevelPanel, MetersReadTheProcessorsLevelReadOuts)
{
    VornLevels panel (*processor, 0);
    auto& meter = panel.getMeter();
    // The poll is driven by hand with the meter's timer id instead of waiting for the timer to
    // fire.
    meter.timerCallback (VornLevelsMeter::pollTimer);

    EXPECT_FLOAT_EQ (meter.getLeftBar().peakDb, processor->getPeakLevelDb (0));
    EXPECT_FLOAT_EQ (meter.getRightBar().rmsDb, processor->getRmsLevelDb (1));
}

TEST_F (LevelPanel, CanBeDestroyedWithItsAttachmentInPlace)
{
    // The attachment talks to the slider when it is destroyed: it must go first.
    for (int i = 0; i < 3; ++i)
    {
        // i % 2 gives panel indices 0, 1, 0. Each panel gets a size and a changed slider value, so
        // its attachment has been used before the panel is destroyed.
        auto panel = std::make_unique<VornLevels> (*processor, i % 2);
        panel->setSize (140, 391);
        panel->getFreezeSlider().setValue (-30.0 - i, juce::sendNotificationSync);
        panel.reset();
    }

    // The parameter has no listener left that could reach a destroyed slider.
    processor->parameters.getParameter ("Freeze Gate Threshold")->setValueNotifyingHost (0.5f);
    // Passes only if every message that the parameter change posted runs without reaching a
    // destroyed panel.
    ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
}
