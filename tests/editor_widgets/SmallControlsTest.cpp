/*
 * Paints small editor controls into images and checks chosen pixels: the side rules of the
 * gate-override caption, the scaling and centring of the logo, and the chevron of the direction
 * button (its box, the way it points and its highlight colour). Each test builds the widget, sizes
 * it and snapshots it with widget_test::snapshotOf at scale 1, so image pixels match component
 * coordinates. It then compares pixels with an expected colour or with full transparency. No test
 * puts a window on the desktop.
 */
#include "WidgetTestSupport.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"
#include "editor/controls/FreezeLabel.h"
#include "editor/controls/TarsineLogo.h"
#include "presets/DirectionButton.h"

TEST (FreezeCaption, RulesFillTheWidthLeftOfAndRightOfTheText)
{
    FreezeLabel label;
    EXPECT_EQ (label.text, "GATE OVERRIDE");

    // The expected rule lengths come from the text's width in the custom font at height 15,
    // rounded up.
    const auto textWidth = getTextWidthRoundedUp (getCustomFont().withHeight (15.0f), label.text);

    // The odd width exercises the integer halving below: at 301, rightStart is 150 + textWidth /
    // 2, with both halves truncated.
    for (int width : { 200, 301 })
    {
        label.setSize (width, 30);
        auto image = widget_test::snapshotOf (label);
        // Each rule gets half of the width that the text leaves free. The left rule starts at x 0
        // and the right rule starts just past the text.
        const int ruleWidth = (width - textWidth) / 2;
        const int rightStart = width / 2 + textWidth / 2;

        // Rules on the middle row, none on the rows around it (outside the text).
        EXPECT_EQ (widget_test::countInRow (image, 15, 0, ruleWidth, textColour), ruleWidth) << width;
        EXPECT_EQ (widget_test::countInRow (image, 15, rightStart, rightStart + ruleWidth, textColour), ruleWidth) << width;
        // Rows 14 and 16 stay empty, so each rule is one pixel thick on row 15, the middle of the
        // 30-pixel height.
        EXPECT_EQ (widget_test::countInRow (image, 14, 0, ruleWidth, textColour), 0) << width;
        EXPECT_EQ (widget_test::countInRow (image, 16, 0, ruleWidth, textColour), 0) << width;
    }
}

TEST (Logo, ScalesTheEmbeddedDrawingToFitKeepingItsProportions)
{
    TarsineLogo logo;
    // Without the embedded drawing nothing is painted, and the bounds search below would find no
    // ink.
    ASSERT_TRUE (logo.hasDrawable());

    // A wide box: the drawing (about 3.06 : 1) fills the height and is centred horizontally.
    logo.setSize (400, 50);
    auto image = widget_test::snapshotOf (logo);

    // The start values lie outside the image, so the first inked pixel sets all four bounds. If
    // nothing was drawn, right stays -1 and the ASSERT below stops the test.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    ASSERT_GE (right, 0);
    // This is the drawing's width at a height of 50: 50 * 644.39 / 210.72 ≈ 152.9. The ink should
    // therefore lie within about 123..277 around the centre x of 200, with one pixel of slack on
    // each side.
    const double drawnWidth = 50.0 * 644.39 / 210.72;
    EXPECT_GE (left, (int) (200 - drawnWidth / 2) - 1);
    EXPECT_LE (right, (int) (200 + drawnWidth / 2) + 1);
    EXPECT_GE (top, 0);
    EXPECT_LE (bottom, 49);
    EXPECT_EQ (image.getPixelAt (5, 25).getAlpha(), 0) << "nothing drawn outside the centred drawing";
}

TEST (ChevronButton, BoxIsCentredAndPressingShrinksAndShiftsIt)
{
    // The expected box is 10.3 x 16, centred: previous at 48 x 36 gives x 24 - 5.15 = 18.85 and y
    // 18 - 8 = 10. Pressing moves the box by 1 and shrinks it by 2 each way, giving 8.3 x 14. Menu
    // swaps the box's width and height.
    const struct { int direction; bool down; juce::Rectangle<float> box; } cases[] = {
        { DirectionButton::previous, false, { 48 * 0.5f - 5.15f, 36 * 0.5f - 8.0f, 10.3f, 16.0f } },
        { DirectionButton::next, true, { 48 * 0.5f - 5.15f + 1.0f, 36 * 0.5f - 8.0f + 1.0f, 8.3f, 14.0f } },
        { DirectionButton::menu, false, { 37 * 0.5f - 8.0f, 36 * 0.5f - 5.15f, 16.0f, 10.3f } },
        { DirectionButton::menu, true, { 37 * 0.5f - 8.0f + 1.0f, 36 * 0.5f - 5.15f + 1.0f, 14.0f, 8.3f } },
    };

    for (const auto& c : cases)
    {
        DirectionButton button;
        button.direction = c.direction;
        // Menu buttons are 37 wide and the arrow buttons 48, as the expected boxes assume.
        button.setSize (c.direction == DirectionButton::menu ? 37 : 48, 36);
        const auto box = button.getChevronBox (c.down);
        EXPECT_NEAR (box.getX(), c.box.getX(), 1e-4) << c.direction << c.down;
        EXPECT_NEAR (box.getY(), c.box.getY(), 1e-4) << c.direction << c.down;
        EXPECT_NEAR (box.getWidth(), c.box.getWidth(), 1e-4) << c.direction << c.down;
        EXPECT_NEAR (box.getHeight(), c.box.getHeight(), 1e-4) << c.direction << c.down;
    }
}

TEST (ChevronButton, ChevronPointsItsWay)
{
    // In a 60 x 60 button: the ink next to each chevron's tip, and the empty side it points away from.
    const struct { int direction; juce::Point<int> ink, empty; } cases[] = {
        { DirectionButton::previous, { 26, 29 }, { 33, 29 } },
        { DirectionButton::next, { 33, 29 }, { 26, 29 } },
        { DirectionButton::menu, { 29, 33 }, { 29, 25 } },
    };

    for (const auto& c : cases)
    {
        DirectionButton button;
        button.direction = c.direction;
        button.setSize (60, 60);
        auto image = widget_test::snapshotOf (button);
        // The ink pixel must be exactly textColour, not a blend with the background.
        EXPECT_EQ (image.getPixelAt (c.ink.x, c.ink.y), textColour) << c.direction;
        EXPECT_EQ (image.getPixelAt (c.empty.x, c.empty.y).getAlpha(), 0) << c.direction;
    }
}

TEST (ChevronButton, ForcedHighlightDrawsTheChevronWhiteWithoutTheHoverWash)
{
    // A forced highlight must turn the chevron opaque white; without it the chevron stays
    // textColour.
    const struct { bool force; juce::Colour chevron; } cases[] = {
        { false, textColour }, { true, juce::Colour (0xffffffff) },
    };

    for (const auto& c : cases)
    {
        DirectionButton button;
        button.direction = DirectionButton::menu;
        button.forceHighlight = c.force;
        button.setSize (37, 36);
        auto image = widget_test::snapshotOf (button);

        // The menu chevron's point (8, 7.2 .. 10.3 of its box) lies at the box's bottom middle.
        EXPECT_EQ (image.getPixelAt (18, 21), c.chevron) << c.force;
        EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0) << "no wash unless the button itself is highlighted";
    }
}
