/*
 * Checks VornLookAndFeel's drawing by rendering into transparent ARGB images and probing single
 * pixels. It covers popup menu rows and separators, the fixed popup item size, an empty combo box,
 * rotary knob arcs (enabled, disabled and tiny), the linear slider pointer's band, the tick box,
 * button backgrounds and fonts. An alpha of 0 marks where nothing was drawn. Known colours are
 * compared exactly, and coloursMatch is used where one colour is overlaid on another.
 */
#include <gtest/gtest.h>

#include "ColourMatch.h"
#include "editor/Palette.h"
#include "editor/VornLookAndFeel.h"

namespace
{
juce::Image blankImage (int width, int height)
{
    // The final true clears the image to fully transparent, so any non-zero alpha was drawn by the
    // call under test.
    return juce::Image (juce::Image::ARGB, width, height, true);
}

// Drawing flags for one menu row, and whether (2, 2) must hold the fill colour or stay
// transparent.
struct MenuItemCase
{
    // Becomes the suffix of the parameterised test's name.
    const char* name;
    bool isActive, isHighlighted, isTicked;
    bool filled;
    juce::uint32 fill;
};

class PopupMenuItemFill : public ::testing::TestWithParam<MenuItemCase>
{
};
} // namespace

TEST_P (PopupMenuItemFill, rowFillDependsOnTickAndHighlight)
{
    const auto& c = GetParam();
    VornLookAndFeel lookAndFeel;
    auto image = blankImage (150, 25);
    {
        juce::Graphics g (image);
        // Drawn as a non-separator row with no submenu, icon or shortcut text.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 150, 25 }, false, c.isActive, c.isHighlighted, c.isTicked, false,
                                       "Item", {}, nullptr, nullptr);
    }

    // (2, 2) is inside the row's inset and left of the text.
    const auto pixel = image.getPixelAt (2, 2);
    // In the cases, ticked-and-highlighted takes the ticked colour, and an inactive highlighted
    // row gets no fill at all.
    if (c.filled)
        EXPECT_EQ (pixel, juce::Colour (c.fill));
    else
        EXPECT_EQ (pixel.getAlpha(), 0);

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the row keeps a one-pixel margin";
}

// The last argument names each instance after MenuItemCase::name instead of its index.
INSTANTIATE_TEST_SUITE_P (States, PopupMenuItemFill,
                          ::testing::Values (MenuItemCase { "plain", true, false, false, false, 0 },
                                             MenuItemCase { "highlighted", true, true, false, true, 0xff101316 },
                                             MenuItemCase { "ticked", true, false, true, true, 0xff13161a },
                                             MenuItemCase { "ticked_and_highlighted", true, true, true, true, 0xff13161a },
                                             MenuItemCase { "inactive_highlighted", false, true, false, false, 0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (LookAndFeel, popupSeparatorIsAOnePixelTextColouredLineInset5)
{
    VornLookAndFeel lookAndFeel;
    auto image = blankImage (150, 25);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 150, 25 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }

    // y = round (25 * 0.5 - 0.5) = 12.
    EXPECT_EQ (image.getPixelAt (5, 12), textColour);
    // Inset 5 from each side of a 150-wide row puts the line on x 5...144, so 4 and 145 must stay
    // empty.
    EXPECT_EQ (image.getPixelAt (144, 12), textColour);
    EXPECT_EQ (image.getPixelAt (4, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (145, 12).getAlpha(), 0);
    // The rows just above and below must be empty, so the line is one pixel thick.
    EXPECT_EQ (image.getPixelAt (50, 11).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 13).getAlpha(), 0);
}

TEST (LookAndFeel, everyPopupItemIs150By25)
{
    VornLookAndFeel lookAndFeel;
    for (const bool separator : { false, true })
    {
        int width = 0, height = 0;
        // 200 characters of text and a standard height of 17 still give 150 × 25, so neither the
        // text nor that height is used.
        lookAndFeel.getIdealPopupMenuItemSize (juce::String::repeatedString ("long text ", 20), separator, 17,
                                               width, height);
        EXPECT_EQ (width, 150);
        EXPECT_EQ (height, 25);
    }
}

TEST (LookAndFeel, comboBoxWithNothingSelectedIsInvisible)
{
    VornLookAndFeel lookAndFeel;
    juce::ComboBox comboBox;
    comboBox.setLookAndFeel (&lookAndFeel);
    comboBox.addItem ("About", 1);
    comboBox.setSize (185, 38);

    // The snapshot includes child components, so any drawn label or arrow would show up as a
    // non-zero alpha.
    const auto image = comboBox.createComponentSnapshot (comboBox.getLocalBounds(), true, 1.0f);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    comboBox.setLookAndFeel (nullptr);
}

namespace
{
// A knob whose colours tell the value arc from the background arc.
struct KnobFixture
{
    // Value 1.0 fills the whole arc with the value colour. Red, blue and lime are distinct, so a
    // single pixel tells the value arc, the background arc and the thumb apart.
    KnobFixture()
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setRange (0.0, 1.0);
        slider.setValue (1.0, juce::dontSendNotification);
        slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::blue);
        slider.setColour (juce::Slider::thumbColourId, juce::Colours::lime);
    }

    ~KnobFixture() { slider.setLookAndFeel (nullptr); }

    juce::Image draw (int size)
    {
        auto image = blankImage (size, size);
        juce::Graphics g (image);
        const auto& params = slider.getRotaryParameters();
        // 0.999 keeps the position just short of full, while still covering the probed point.
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.999f, params.startAngleRadians, params.endAngleRadians,
                                      slider);
        return image;
    }

    VornLookAndFeel lookAndFeel;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};
} // namespace

TEST (LookAndFeel, disabledKnobDrawsNoValueArc)
{
    // Inner box 94 x 94: radius 47, line width 8, arc radius 43 around (50, 50). The default
    // rotary start is at 1.2 pi, so the arc's leftmost point (angle 1.5 pi) lies on the value arc.
    KnobFixture knob;
    // (7, 50) is the arc's leftmost point: 50 minus the arc radius of 43.
    const int x = 50 - 43, y = 50;

    EXPECT_EQ (knob.draw (100).getPixelAt (x, y), juce::Colours::red);

    knob.slider.setEnabled (false);
    // When the slider is disabled, the same point shows the outline colour, so no value arc is
    // drawn over it.
    EXPECT_EQ (knob.draw (100).getPixelAt (x, y), juce::Colours::blue);
}

TEST (LookAndFeel, tinyKnobCollapsesToItsValueText)
{
    KnobFixture knob;
    // At 6 × 6, none of the three knob colours may appear anywhere.
    const auto image = knob.draw (6);

    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            for (auto colour : { juce::Colours::red, juce::Colours::blue, juce::Colours::lime })
                EXPECT_NE (image.getPixelAt (x, y), colour);
}

namespace
{
// The pointer position and track height to draw, and the row where the pointer's tip must land.
struct PointerCase
{
    float sliderPos;
    int height;
    int tipY;
};

class LinearSliderPointer : public ::testing::TestWithParam<PointerCase>
{
};
} // namespace

TEST_P (LinearSliderPointer, pointerMapsOntoTheFixedBand67To337)
{
    VornLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::red);

    auto image = blankImage (40, 400);
    {
        juce::Graphics g (image);
        // The slider sits at x 10 with width 18, so its right edge is at 28 and x 29 lies outside
        // it.
        lookAndFeel.drawLinearSlider (g, 10, 0, 18, GetParam().height, GetParam().sliderPos, 0.0f, 0.0f,
                                      juce::Slider::LinearVertical, slider);
    }

    const int tipY = GetParam().tipY;
    // The tip row is red, while rows 10 pixels above and below are empty, which pins the tip's
    // position.
    EXPECT_EQ (image.getPixelAt (11, tipY), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (11, tipY - 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (11, tipY + 10).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (29, tipY).getAlpha(), 0) << "the tip reaches past the slider's right edge";
    EXPECT_EQ (image.getPixelAt (9, tipY).getAlpha(), 0) << "no track left of the pointer";
}

// Each tipY equals 67 + 270 × sliderPos / height: for example 50 of 100 gives 67 + 135 = 202, and
// both full positions give 337, whatever the height.
INSTANTIATE_TEST_SUITE_P (Positions, LinearSliderPointer,
                          ::testing::Values (PointerCase { 0.0f, 346, 67 },
                                             PointerCase { 346.0f, 346, 337 },
                                             PointerCase { 100.0f, 100, 337 },
                                             PointerCase { 50.0f, 100, 202 }));

TEST (LookAndFeel, tickBoxDrawsARoundMarkInTheAccentColourWhenTicked)
{
    VornLookAndFeel lookAndFeel;
    juce::ToggleButton button;
    // The button's disabled-tick colour is the only colour set, so it is the base under any
    // accent.
    button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::blue);

    for (const bool ticked : { false, true })
    {
        auto image = blankImage (40, 40);
        {
            juce::Graphics g (image);
            lookAndFeel.drawTickBox (g, button, 0.0f, 0.0f, 40.0f, 40.0f, ticked, true, false, false);
        }

        const auto centre = image.getPixelAt (20, 20);
        // Ticked, the centre is that blue with the accent colour overlaid; unticked, it is plain
        // blue.
        EXPECT_TRUE (coloursMatch (centre, ticked ? juce::Colours::blue.overlaidWith (accentColour) : juce::Colours::blue));
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "round, not square";
    }
}

TEST (LookAndFeel, buttonBackgroundIgnoresTheGivenColour)
{
    VornLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (60, 30);

    auto image = blankImage (60, 30);
    {
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, false);
    }

    // The red passed in does not appear; the centre is the box background with its saturation
    // scaled by 0.9.
    EXPECT_EQ (image.getPixelAt (30, 15), boxBackgroundColour.withMultipliedSaturation (0.9f));
}

TEST (LookAndFeel, fontsComeFromTheEmbeddedFace)
{
    VornLookAndFeel lookAndFeel;
    juce::ComboBox comboBox;

    // Both the face name and the heights are fixed values, not taken from the combo box passed in.
    EXPECT_EQ (lookAndFeel.getComboBoxFont (comboBox).getTypefaceName(), "Roboto");
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (comboBox).getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowTitleFont().getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowMessageFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowFont().getHeight(), 14.0f);
}
