#include "WidgetTestSupport.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"
#include "editor/controls/KnobSetup.h"
#include "editor/controls/VornLabel.h"
#include "editor/controls/VornRotarySlider.h"

TEST (KnobLayout, KnobTakesTheTopThreeQuartersAndTheAreaKeepsTheLabelPart)
{
    const struct { juce::Rectangle<int> area; int knobHeight; int labelHeight; } cases[] = {
        { { 10, 20, 131, 100 }, 75, 25 },
        { { 0, 0, 50, 3 }, 2, 1 },
        { { 172, 461, 131, 142 }, 106, 36 },
        { { 5, 5, 40, 0 }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        juce::Component knob, label;
        auto area = c.area;
        layoutKnobAndLabel (area, knob, label);

        EXPECT_EQ (knob.getBounds(), c.area.withHeight (c.knobHeight));
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (c.area.getX(), c.area.getY() + c.knobHeight,
                                                            c.area.getWidth(), c.labelHeight));
        EXPECT_EQ (area, label.getBounds());
    }
}

TEST (KnobSetup, GivesRotaryDragNoTextBoxTheUnitSuffixAndAnAccentThumb)
{
    juce::Slider knob (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    knob.setRange (-25.0, -10.0, 0.1);
    knob.setValue (-16.0);
    setupKnob (knob, " LUFS");

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "-16.0 LUFS");
    EXPECT_EQ (knob.findColour (juce::Slider::thumbColourId), accentColour);
}

TEST (RotaryKnob, IsBuiltWithItsOwnLookAndFeelAndAnAccentThumb)
{
    VornRotarySlider knob;
    EXPECT_NE (dynamic_cast<VornLookAndFeel*> (&knob.getLookAndFeel()), nullptr);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.findColour (juce::Slider::thumbColourId), accentColour);
    EXPECT_TRUE (knob.getWantsKeyboardFocus());
    EXPECT_FALSE (knob.getValueEditor().getWantsKeyboardFocus());
}

TEST (RotaryKnob, DrawsItsValueArcInTheFrameworkSchemeFillDarkerThanTheRestOfTheTrack)
{
    // The look-and-feel keeps the framework's dark scheme: the value arc is its highlighted fill,
    // a shade darker than the unfilled track, so on the near-black panel the filled part reads
    // as the darker one. The knob sets only its thumb colour.
    VornRotarySlider knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setBounds (0, 0, 100, 100);
    const auto image = widget_test::snapshotOf (knob);

    // Arc radius 43 around (50, 50); the default rotary range puts half-way at the top, so the
    // leftmost point of the track lies on the value arc and the rightmost beyond it.
    EXPECT_EQ (image.getPixelAt (7, 50), juce::Colour (0xff181f22));
    EXPECT_EQ (image.getPixelAt (93, 50), juce::Colour (0xff263238));
    EXPECT_TRUE (widget_test::near (image.getPixelAt (50, 7), widget_test::over (juce::Colour (0xff181f22), accentColour)))
        << "the accent thumb sits on the end of the value arc";
}

TEST (RotaryKnob, EnteredTextBecomesItsLeadingNumberAndAnythingElseZero)
{
    const struct { const char* text; double value; } cases[] = {
        { "-14.2", (double) -14.2f },
        { "-16", -16.0 },
        { "  7.5 dB", 7.5 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "nan", 0.0 },
        { "-inf", 0.0 },
        { "1e999", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VornRotarySlider::parseEnteredValue (c.text), c.value) << c.text;
}

TEST (Caption, SingleLineIsDrawnCentredInTheTopHalf)
{
    VornLabel label ("DRIVE");
    label.captionColour = textColour;
    label.setSize (131, 40);

    auto image = widget_test::snapshotOf (label);

    int top = image.getHeight(), bottom = -1, left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }

    ASSERT_GE (bottom, 0) << "nothing drawn";
    EXPECT_LT (bottom, 20);
    EXPECT_GT (top, 0);
    // Centred horizontally, within a pixel or two of rounding.
    EXPECT_NEAR ((left + right) / 2.0, 131 / 2.0, 2.0);
    // The custom typeface at 15: the caption is about as wide as the font measures it.
    auto expectedWidth = getCustomFont().withHeight (15.0f).getStringWidthFloat ("DRIVE");
    EXPECT_NEAR (right - left + 1, expectedWidth, 3.0);
}

TEST (Caption, IsInvisibleUntilItsOwnerSetsAColour)
{
    VornLabel label ("DRIVE");
    label.setSize (131, 40);
    auto image = widget_test::snapshotOf (label);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}
