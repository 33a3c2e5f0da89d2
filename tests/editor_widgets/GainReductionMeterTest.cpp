/*
 * Tests VornGRMeter, which polls a getter every 60 ms. Its bar fills down from the top of a
 * 250-row box as the value falls toward the scale minimum, and the value text sits below the bar.
 * Tick marks depend only on the minimum of the scale range. The tests count accent pixels in one
 * column of a snapshot. Before the first poll the meter shows 0.
 */
#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "editor/meters/VornGRMeter.h"

namespace
{
// A meter of 88 x 297 puts its bar box at x 26..60, y 22..271.
constexpr int boxX = 26, boxTop = 22, boxBottom = boxTop + 250;

// Counts rows in one column inside the box that show the accent drawn over the box background.
int filledRows (const juce::Image& image)
{
    return widget_test::countInColumn (image, boxX + 17, boxTop, boxBottom, widget_test::over (boxBackgroundColour, accentColour));
}
} // namespace

TEST (GainReductionMeter, FillGrowsDownFromTheTopAndTheValueReadsBelow)
{
    // Fill is the value's share of the minimum times 250. For example, -10 of -40 gives 62.5, so
    // 63 rows; -0.04 of -10 gives 1 row. Values below the minimum fill the box, but only -41 and
    // -11 read MAX. Values of zero or above fill nothing and read with a plus sign.
    const struct { float minDb, value; int filled; const char* text; } cases[] = {
        { -40.0f, -10.0f, 63, "-10.0" },
        { -40.0f, -41.0f, 250, "MAX" },
        { -40.0f, -40.5f, 250, "-40.5" },
        { -40.0f, 0.0f, 0, "+0.0" },
        { -40.0f, 1.5f, 0, "+1.5" },
        { -10.0f, -2.5f, 63, "-2.5" },
        { -10.0f, -11.0f, 250, "MAX" },
        { -10.0f, -10.5f, 250, "-10.5" },
        { -10.0f, -0.04f, 1, "-0.0" },
    };

    for (const auto& c : cases)
    {
        float level = c.value;
        VornGRMeter meter ([&] { return level; }, "LOW", c.minDb, 0.0f);
        meter.setSize (88, 297);
        meter.timerCallback();

        EXPECT_EQ (meter.getValueText(), juce::String (c.text)) << c.value;

        auto image = widget_test::snapshotOf (meter);
        // The outline covers the box's top and bottom rows.
        const auto expectedRows = juce::jlimit (0, 248, c.filled - 1);
        EXPECT_EQ (filledRows (image), expectedRows) << c.minDb << " " << c.value;
        if (c.filled > 1)
        {
            // The first inner row must be filled, which shows the bar hangs from the top of the
            // box.
            EXPECT_TRUE (widget_test::near (image.getPixelAt (boxX + 17, boxTop + 1), widget_test::over (boxBackgroundColour, accentColour)));
        }
    }
}

TEST (GainReductionMeter, ANewMeterShowsAnEmptyBarUntilThePollFindsAValue)
{
    VornGRMeter meter ([] { return -20.0f; }, "MID", -40.0f, 0.0f);
    // Before any poll the value is 0, even though the getter already returns -20.
    EXPECT_FLOAT_EQ (meter.getValue(), 0.0f);
    EXPECT_EQ (meter.getValueText(), "+0.0");

    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getValue(), -20.0f);
}

TEST (GainReductionMeter, PollsEverySixtyMilliseconds)
{
    std::atomic<float> level { 0.0f };
    VornGRMeter meter ([&] { return level.load(); }, "LIM", -10.0f, 0.0f);
    EXPECT_EQ (meter.getTimerInterval(), 60);

    level = -3.0f;
    EXPECT_TRUE (widget_test::pumpUntil ([&] { return meter.getValue() == -3.0f; }, 1000));
}

TEST (GainReductionMeter, ScaleFormFollowsTheScaleMinimumOnly)
{
    // Tick rows along the box's right edge: every 50 pixels for the -10 form, every 31.25 for the other.
    auto tickRows = [] (VornGRMeter& meter)
    {
        auto image = widget_test::snapshotOf (meter);
        juce::Array<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (boxX + 35 + 3, y).getAlpha() > 0)
                rows.add (y);
        return rows;
    };

    VornGRMeter limiter ([] { return 0.0f; }, "LIM", -10.0f, 0.0f);
    limiter.setSize (88, 297);
    // The -10 form puts six ticks 50 pixels apart over the box's 250 rows, from 22 down to 271.
    EXPECT_EQ (tickRows (limiter), juce::Array<int> ({ 22, 72, 122, 171, 221, 271 }));

    VornGRMeter band ([] { return 0.0f; }, "LOW", -40.0f, 0.0f);
    band.setSize (88, 297);
    const auto bandRows = tickRows (band);
    // The -40 form is spaced 31.25: 271, 239.75 (drawn at 240), 208.5 (drawn at 209). Row 221
    // belongs only to the -10 form.
    EXPECT_TRUE (bandRows.contains (271) && bandRows.contains (240) && bandRows.contains (209));
    EXPECT_FALSE (bandRows.contains (221));

    // setScaleRange switches the form; the bar's own range stays.
    limiter.setScaleRange (-40.0f, 0.0f);
    EXPECT_EQ (tickRows (limiter), bandRows);
    band.setScaleRange (-10.0f, 0.0f);
    EXPECT_EQ (tickRows (band).size(), 6);
}

TEST (GainReductionMeter, ShortMeterKeepsItsBoxBelowTheTitle)
{
    VornGRMeter meter ([] { return -41.0f; }, "LOW", -40.0f, 0.0f);
    meter.setSize (88, 24);
    meter.timerCallback();

    // The component is only 24 high, so it is painted straight into a 300-high image to show the
    // parts that fall outside its bounds.
    juce::Image image (juce::Image::ARGB, 88, 300, true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }
    // Title 15, value row 9, no gap: the box starts at y 15 and is 250 high.
    EXPECT_EQ (image.getPixelAt (boxX + 17, 15), outlineColour);
    // Row 264 is the box's last row: 15 + 250 - 1.
    EXPECT_EQ (image.getPixelAt (boxX + 17, 264), outlineColour);
}
