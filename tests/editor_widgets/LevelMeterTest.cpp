#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "editor/meters/SingleChannelPaint.h"
#include "editor/meters/VornLevelsMeter.h"

namespace
{
const juce::Colour solidAccent = accentColour.withAlpha ((juce::uint8) 0xff);

struct Bar
{
    SingleChannelPaint bar { -60, 10 };
    Bar (float peak, float rms)
    {
        bar.setSize (35, 315);
        bar.peakDb = peak;
        bar.rmsDb = rms;
    }
    juce::Image paint() { return widget_test::snapshotOf (bar); }
};

int solidRows (const juce::Image& image) { return widget_test::countInColumn (image, 17, 1, 314, solidAccent); }
int translucentRows (const juce::Image& image)
{
    return widget_test::countInColumn (image, 17, 1, 314, widget_test::over (boxBackgroundColour, accentColour.withAlpha ((juce::uint8) 0x80)));
}
} // namespace

TEST (LevelBar, RmsAndPeakBarHeightsFollowTheLevel)
{
    // The two-pixel hold line is drawn last, at the peak, and covers a row of a bar where they meet.
    const struct { float peak, rms; int solid, translucent; } cases[] = {
        { -3.0f, -6.0f, 241, 13 },   // steady sine: RMS 241 rows, the peak's 255 rows translucent above it
        { 0.0f, 0.0f, 267, 0 },      // 0 dB: 268 of 313 rows, the top one under the hold line
        { 15.0f, 12.0f, 311, 0 },    // above the top: the whole inner height, hold line at rows 1 and 2
        { -60.0f, -60.0f, 0, 0 },    // the bottom of the range draws no bar
        { -30.0f, -61.0f, 0, 133 },  // a peak alone
    };

    for (const auto& c : cases)
    {
        Bar b (c.peak, c.rms);
        auto image = b.paint();
        EXPECT_EQ (solidRows (image), c.solid) << c.peak << " / " << c.rms;
        EXPECT_EQ (translucentRows (image), c.translucent) << c.peak << " / " << c.rms;
    }
}

TEST (LevelBar, BarsGrowFromTheBottomInsideTheOutline)
{
    Bar b (-61.0f, -6.0f);
    auto image = b.paint();
    // 241 solid rows end at the last inner row (313) and start at row 73.
    EXPECT_EQ (image.getPixelAt (17, 313), solidAccent);
    EXPECT_EQ (image.getPixelAt (17, 73), solidAccent);
    EXPECT_NE (image.getPixelAt (17, 72), solidAccent);
    EXPECT_EQ (image.getPixelAt (0, 200), outlineColour);
    EXPECT_EQ (image.getPixelAt (34, 200), outlineColour);
}

TEST (LevelBar, HoldLineColourWarnsNearAndOverFullScale)
{
    const struct { float peak; juce::Colour colour; } cases[] = {
        { -20.0f, textColour }, { -1.01f, textColour }, { -1.0f, warningAmberColour }, { -0.5f, warningAmberColour },
        { 0.0f, overRedColour }, { 4.0f, overRedColour },
    };

    for (const auto& c : cases)
    {
        Bar b (c.peak, -61.0f);
        auto image = b.paint();
        EXPECT_FLOAT_EQ (b.bar.holdDb, c.peak);
        const auto y = b.bar.holdLineY (313);
        EXPECT_EQ (image.getPixelAt (17, y), c.colour) << c.peak;
        EXPECT_EQ (image.getPixelAt (17, y + 1), c.colour) << c.peak;
    }
}

TEST (LevelBar, HoldLineSitsAtTheBottomWithoutSignal)
{
    Bar b (-61.0f, -61.0f);
    auto image = b.paint();
    // One row below the inner area, where the outline is drawn over it.
    EXPECT_EQ (b.bar.holdLineY (313), 314);
    EXPECT_EQ (image.getPixelAt (17, 313), boxBackgroundColour);
    EXPECT_EQ (image.getPixelAt (17, 314), outlineColour);
}

TEST (LevelMeter, HoldFallsBackOnceASecondToTheCurrentPeak)
{
    float peak = -0.5f;
    VornLevelsMeter meter ([&] { return peak; }, [&] { return peak; }, [] { return -20.0f; }, [] { return -20.0f; });
    meter.setSize (140, 346);
    auto& bar = meter.getLeftBar();

    meter.timerCallback (VornLevelsMeter::pollTimer);
    widget_test::snapshotOf (bar);
    EXPECT_EQ (bar.holdLineColour(), warningAmberColour);

    peak = -12.0f;
    meter.timerCallback (VornLevelsMeter::pollTimer);
    widget_test::snapshotOf (bar);
    EXPECT_FLOAT_EQ (bar.holdDb, -0.5f) << "the hold stays until the reset";

    meter.timerCallback (VornLevelsMeter::holdResetTimer);
    EXPECT_FLOAT_EQ (bar.holdDb, -61.0f);
    widget_test::snapshotOf (bar);
    EXPECT_FLOAT_EQ (bar.holdDb, -12.0f);
    EXPECT_EQ (bar.holdLineColour(), textColour);
}

TEST (LevelMeter, PollTakesAllFourLevelsWhenAnyOfThemChanged)
{
    float levels[4] = { -61.0f, -61.0f, -61.0f, -61.0f };
    VornLevelsMeter meter ([&] { return levels[0]; }, [&] { return levels[1]; }, [&] { return levels[2]; }, [&] { return levels[3]; });

    for (int changed = 0; changed < 4; ++changed)
    {
        levels[0] = levels[1] = levels[2] = levels[3] = -30.0f - (float) changed;
        levels[changed] = -3.0f;
        meter.timerCallback (VornLevelsMeter::pollTimer);

        EXPECT_FLOAT_EQ (meter.getLeftBar().peakDb, levels[0]);
        EXPECT_FLOAT_EQ (meter.getRightBar().peakDb, levels[1]);
        EXPECT_FLOAT_EQ (meter.getLeftBar().rmsDb, levels[2]);
        EXPECT_FLOAT_EQ (meter.getRightBar().rmsDb, levels[3]);
    }
}

TEST (LevelMeter, BarsSitUnderTheirTitlesWithTheScaleAtTheRight)
{
    VornLevelsMeter meter ([] { return -61.0f; }, [] { return -61.0f; }, [] { return -61.0f; }, [] { return -61.0f; });

    const struct { int height, top; } cases[] = { { 346, 22 }, { 15, 15 } };
    for (const auto& c : cases)
    {
        meter.setSize (105, c.height);
        EXPECT_EQ (meter.getLeftBar().getBounds(), juce::Rectangle<int> (0, c.top, 35, 315));
        EXPECT_EQ (meter.getRightBar().getBounds(), juce::Rectangle<int> (35, c.top, 35, 315));
    }

    meter.setSize (105, 346);
    auto image = widget_test::snapshotOf (meter);
    // Long ticks every 45 pixels from the bars' bottom edge (337); -60 at the bottom, +10 at the top.
    for (auto y : { 336, 291, 246, 201, 157, 112, 67, 22 })
        EXPECT_GT (image.getPixelAt (72, y).getAlpha(), 0) << y;
    // Short ticks reach only 2.5 pixels.
    EXPECT_EQ (image.getPixelAt (74, 314).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (74, 336).getAlpha(), 0);
}
