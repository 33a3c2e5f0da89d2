/*
 * Tests CycleTextButton tied to the CODEC choice parameter. The button shows the item that matches
 * the parameter's index. A click steps forward and wraps around while writing the parameter.
 * Changes made on another thread come back to the text through the message loop. The button stops
 * listening once it is destroyed. A button with no parameter cycles through its own items. The
 * accent face marks every choice except the first.
 */
#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "editor/controls/CycleTextButton.h"
#include "processor/TarsineR7AudioProcessor.h"

#include <thread>

namespace
{
// Four items, one for each parameter index from 0 to 3. Their order must match the parameter's
// choices.
const juce::StringArray codecItems { "CODEC Off", "AAC", "HEAAC", "MP3" };

class CodecButton : public ::testing::Test
{
protected:
    std::unique_ptr<TarsineR7AudioProcessor> processor = widget_test::makeProcessor();
    juce::RangedAudioParameter* codec = processor->parameters.getParameter ("CODEC");

    // Turns the normalised value back into the parameter's range. The tests expect this to equal
    // the choice index, for example 2.0 for HEAAC.
    float codecValue() const { return codec->convertFrom0to1 (codec->getValue()); }
};
} // namespace

TEST_F (CodecButton, ShowsTheParametersChoiceWhenGivenItsItems)
{
    ASSERT_NE (codec, nullptr);
    // The index is set before the button exists, so the 2 must be picked up when the button is
    // built or given its items.
    codec->setValueNotifyingHost (codec->convertTo0to1 (2.0f));

    CycleTextButton button (codec);
    button.setItems (codecItems);
    EXPECT_EQ (button.getIndex(), 2);
    EXPECT_EQ (button.getButtonText(), "HEAAC");
}

TEST_F (CodecButton, ClicksStepThroughTheChoicesAndWrapAround)
{
    CycleTextButton button (codec);
    button.setItems (codecItems);
    ASSERT_EQ (button.getButtonText(), "CODEC Off");

    // Five steps take the button past MP3, back to CODEC Off (value 0) and on to AAC, which covers
    // the wrap.
    const struct { const char* text; float value; } steps[] = {
        { "AAC", 1.0f }, { "HEAAC", 2.0f }, { "MP3", 3.0f }, { "CODEC Off", 0.0f }, { "AAC", 1.0f },
    };

    for (const auto& step : steps)
    {
        button.cycleToNextChoice();
        EXPECT_EQ (button.getButtonText(), juce::String (step.text));
        EXPECT_FLOAT_EQ (codecValue(), step.value) << step.text;
    }
}

TEST_F (CodecButton, FaceIsAccentForEveryChoiceButTheFirst)
{
    CycleTextButton button (codec);
    button.setItems (codecItems);
    button.setSize (90, 47);

    // The accent colour is translucent, so the expected face is the accent drawn over transparent
    // black. Only index 0 shows the solid panel grey.
    const auto accentFace = widget_test::over (juce::Colours::transparentBlack, accentColour);
    for (int step = 0; step < 5; ++step)
    {
        auto image = widget_test::snapshotOf (button);
        const auto face = image.getPixelAt (5, 5);
        if (button.getIndex() == 0)
            EXPECT_EQ (face, panelGreyColour) << button.getButtonText();
        else
            EXPECT_TRUE (widget_test::near (face, accentFace)) << button.getButtonText();
        // The outline pixel on the left edge must stay the same whatever the choice.
        EXPECT_EQ (image.getPixelAt (0, 20), outlineColour);
        button.cycleToNextChoice();
    }
}

TEST_F (CodecButton, HostValuesShowTheChoiceTheParameterSnapsTo)
{
    CycleTextButton button (codec);
    button.setItems (codecItems);

    // Values between choices must snap to the nearest index. In these cases that means scaling by
    // three and rounding: 0.6 gives 1.8, so 2 (HEAAC); 0.3 gives 0.9, so 1 (AAC); 0.1 gives 0.3,
    // so 0 (CODEC Off).
    const struct { float normalised; const char* text; } cases[] = {
        { 2.0f / 3.0f, "HEAAC" }, { 0.6f, "HEAAC" }, { 0.3f, "AAC" }, { 0.9f, "MP3" }, { 0.1f, "CODEC Off" }, { 1.0f, "MP3" },
    };

    for (const auto& c : cases)
    {
        // Automation arrives on the host's audio thread; the text follows on the message thread.
        std::thread host ([&] { codec->setValueNotifyingHost (c.normalised); });
        host.join();

        const auto expectedIndex = codecItems.indexOf (c.text);
        // Waits up to 2000 ms, because the text changes only once the message loop has run.
        EXPECT_TRUE (widget_test::pumpUntil ([&] { return button.getButtonText() == c.text; }, 2000)) << c.normalised;
        EXPECT_EQ (button.getIndex(), expectedIndex);
        // Checks that the parameter holds the snapped index, not the raw host value.
        EXPECT_FLOAT_EQ (codecValue(), (float) expectedIndex) << "the parameter and the button agree";
    }
}

TEST_F (CodecButton, StopsListeningWhenDestroyed)
{
    {
        CycleTextButton button (codec);
        button.setItems (codecItems);
        std::thread host ([&] { codec->setValueNotifyingHost (1.0f); });
        host.join();
    }
    // A change after the button is gone, and the pending update it left, reach nothing.
    codec->setValueNotifyingHost (0.0f);
    // Runs any update the button posted while it was alive. A listener or callback still
    // registered would then reach the freed button.
    ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
}

TEST (CycleButtonWithoutParameter, StepsThroughItsItemsAlone)
{
    // With no parameter and no items, cycling must leave the text empty.
    CycleTextButton button (nullptr);
    button.cycleToNextChoice();
    EXPECT_EQ (button.getButtonText(), juce::String());

    button.setItems ({ "One", "Two" });
    EXPECT_EQ (button.getButtonText(), "One");
    button.cycleToNextChoice();
    EXPECT_EQ (button.getButtonText(), "Two");
    button.cycleToNextChoice();
    EXPECT_EQ (button.getButtonText(), "One");
}
