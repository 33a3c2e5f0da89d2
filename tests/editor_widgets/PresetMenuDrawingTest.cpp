/*
 * Draws single popup-menu rows and the menu background with the preset look-and-feel into
 * transparent images, and checks individual pixels. drawItem builds a new look-and-feel for each
 * row, so no test depends on another's drawing state. Every row is expected to be 245 by 25 with a
 * one-pixel inset. solidTextColours keeps only fully opaque pixels, so the text colour is compared
 * without its anti-aliased edges.
 */
#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "presets/PresetManagerLookAndFeel.h"

namespace
{
// The defaults describe an enabled, plain, unticked row.
struct ItemState
{
    bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
};

// The image starts fully transparent, so any pixel with zero alpha was left undrawn.
juce::Image drawItem (ItemState s, const juce::String& text = "Heavy_-10LUFS", int width = 245, int height = 25)
{
    PresetManagerLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, height }, s.separator, s.active, s.highlighted, s.ticked, s.subMenu,
                                   text, {}, nullptr, nullptr);
    return image;
}

// The colours of the text's fully covered pixels.
juce::Array<juce::Colour> solidTextColours (const juce::Image& image, juce::Colour background)
{
    // Each opaque colour other than the background is listed once, in scan order, so a row whose
    // text uses one colour yields a one-element array.
    juce::Array<juce::Colour> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto c = image.getPixelAt (x, y);
            if (c != background && c.getAlpha() == 255 && ! colours.contains (c))
                colours.add (c);
        }
    return colours;
}
} // namespace

// A separator, an empty text and an overlong name all get the same 245 by 25 size.
TEST (PresetMenuDrawing, EveryItemIsTheSameSize)
{
    PresetManagerLookAndFeel lookAndFeel;
    const struct { const char* text; bool separator; } cases[] = {
        { "Save preset", false }, { "", true }, { "A very long preset name that would not fit in the menu at all", false },
    };

    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize (c.text, c.separator, 17, w, h);
        EXPECT_EQ (w, 245) << c.text;
        EXPECT_EQ (h, 25) << c.text;
    }
}

TEST (PresetMenuDrawing, RowFillShowsTheTickAndTheHighlight)
{
    // A disabled row stays transparent even when highlighted, and a ticked row takes the
    // near-black fill whether or not it is highlighted.
    const struct { bool active, highlighted, ticked; juce::Colour fill; } cases[] = {
        { true, false, false, juce::Colour (0x00000000) },
        { true, true, false, juce::Colour (0xff101316) },
        { true, false, true, nearBlackColour },
        { true, true, true, nearBlackColour },
        { false, true, false, juce::Colour (0x00000000) },
    };

    for (const auto& c : cases)
    {
        ItemState s;
        s.active = c.active;
        s.highlighted = c.highlighted;
        s.ticked = c.ticked;
        auto image = drawItem (s);

        // (1, 1) and (243, 23) are the corners of the inset row; (0, 0) and (244, 24) lie just
        // outside it.
        EXPECT_EQ (image.getPixelAt (1, 1), c.fill) << c.active << c.highlighted << c.ticked;
        EXPECT_EQ (image.getPixelAt (243, 23), c.fill) << c.active << c.highlighted << c.ticked;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the row is inset by one pixel";
        EXPECT_EQ (image.getPixelAt (244, 24).getAlpha(), 0);
    }
}

TEST (PresetMenuDrawing, DisabledItemsUseTheSameTextColourAsEnabledOnes)
{
    ItemState enabled, disabled;
    disabled.active = false;

    // The transparent colour is passed as the background because an unticked, unhighlighted row
    // leaves it unfilled.
    auto a = solidTextColours (drawItem (enabled, "No user presets"), juce::Colour (0x00000000));
    auto b = solidTextColours (drawItem (disabled, "No user presets"), juce::Colour (0x00000000));
    EXPECT_EQ (a, juce::Array<juce::Colour> ({ textColour }));
    EXPECT_EQ (b, juce::Array<juce::Colour> ({ textColour }));
}

TEST (PresetMenuDrawing, TextStartsAfterTheMarginAndNoTickMarkIsDrawn)
{
    ItemState ticked;
    ticked.ticked = true;
    auto image = drawItem (ticked, "Heavy");

    // r = (1, 1, 243, 23), narrowed by 5 on both sides and 8 more on the left: text from x 14.
    for (int y = 0; y < 25; ++y)
        for (int x = 1; x < 14; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), y >= 1 && y < 24 ? nearBlackColour : juce::Colour (0x00000000)) << x << "," << y;

    // Some pixel from x 14 to 29 must differ from the fill, which proves the text begins there.
    bool textFound = false;
    for (int y = 1; y < 24; ++y)
        for (int x = 14; x < 30; ++x)
            textFound = textFound || image.getPixelAt (x, y) != nearBlackColour;
    EXPECT_TRUE (textFound);
}

TEST (PresetMenuDrawing, SeparatorIsAOnePixelLineAtTheMiddle)
{
    ItemState s;
    s.separator = true;
    auto image = drawItem (s);

    // The line covers x 5 to 239 inclusive on row 12, which is 239 - 5 + 1 = 235 pixels. The rows
    // above and below hold none of it.
    EXPECT_EQ (widget_test::countInRow (image, 12, 0, 245, textColour), 235);
    EXPECT_EQ (image.getPixelAt (4, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 12), textColour);
    EXPECT_EQ (image.getPixelAt (239, 12), textColour);
    EXPECT_EQ (image.getPixelAt (240, 12).getAlpha(), 0);
    for (int y : { 11, 13 })
        EXPECT_EQ (widget_test::countInRow (image, y, 0, 245, textColour), 0);
}

TEST (PresetMenuDrawing, SubMenuItemsCarryAnArrowAtTheRight)
{
    ItemState plain, withSubMenu;
    withSubMenu.subMenu = true;

    // Counts every pixel with any alpha from column x0 to the right edge.
    auto inkRightOf = [] (const juce::Image& image, int x0)
    {
        int count = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = x0; x < 245; ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    };

    // Without a submenu nothing is drawn from x 200 onwards; with one, the arrow puts more than 10
    // pixels there.
    EXPECT_EQ (inkRightOf (drawItem (plain, "User"), 200), 0);
    EXPECT_GT (inkRightOf (drawItem (withSubMenu, "User"), 200), 10);
}

TEST (PresetMenuDrawing, BackgroundFillsTheWholeMenu)
{
    PresetManagerLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 245, 100, true);
    juce::Graphics g (image);
    lookAndFeel.drawPopupMenuBackground (g, 245, 100);

    // The corners and the centre must all hold the background colour, so the fill reaches every
    // edge.
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (244, 99), juce::Point<int> (120, 50) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), boxBackgroundColour);
}
