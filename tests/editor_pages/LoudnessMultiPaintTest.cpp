/*
 * Checks the stacked three-segment bar on its own. Integrated, short-term and momentary each add a
 * segment only above the highest value beneath them. A peak marker is drawn only when the peak
 * lies above the scale floor and above both other values. The fixture fixes the bar at 35 by 315
 * over -20 to -12 LUFS.
 */
#include <gtest/gtest.h>
#include "editor/Palette.h"
#include "editor/loudness/LUFSMultiPaint.h"

namespace
{
constexpr float minusInf = -std::numeric_limits<float>::infinity();

// A bar of the processing page's size on the scale of a -16 LUFS target: one LU is 39 pixels.
struct MultiBar : public ::testing::Test
{
    MultiBar()
    {
        bar.setBounds (0, 0, 35, 315);
        // A span of -16 minus and plus four LU, the range the multimeter gives a -16 target.
        bar.setRange (-20.0f, -12.0f);
    }

    void show (float integrated, float shortTerm, float momentary)
    {
        bar.integrated = integrated;
        bar.shortTerm = shortTerm;
        bar.momentary = momentary;
    }

    LUFSMultiPaint bar;
};

TEST_F (MultiBar, StacksEachSegmentOnlyWhereItsValueExceedsEverythingBelow)
{
    const struct
    {
        const char* what;
        float i, s, m;
        int integrated, shortTerm, momentary;
    } cases[] = {
        { "three rising values", -18.0f, -16.0f, -14.0f, 79, 78, 78 },
        { "momentary burst above the scale fills to the top", -18.0f, -16.0f, -10.0f, 79, 78, 156 },
        { "nothing measured yet but the momentary value", minusInf, minusInf, -15.0f, 0, 0, 196 },
        { "short-term below integrated draws no short-term part", -16.0f, -18.0f, -17.0f, 157, 0, 0 },
        { "momentary between integrated and short-term", -18.0f, -14.0f, -16.0f, 79, 156, 0 },
        { "short-term below the scale does not lift the momentary part", -30.0f, -25.0f, -15.0f, 0, 0, 196 },
        { "everything below the scale", -30.0f, -29.0f, -28.0f, 0, 0, 0 },
    };
    // The expected heights fit cumulative tops of ceil(LU above -20 times 313 / 8). For -18, -16
    // and -14 this gives 78.25, 156.5 and 234.75. So the tops are 79, 157 and 235, and the
    // segments 79, 78 and 78.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        show (c.i, c.s, c.m);
        const auto seg = bar.getSegments();
        EXPECT_EQ (seg.integrated, c.integrated);
        EXPECT_EQ (seg.shortTerm, c.shortTerm);
        EXPECT_EQ (seg.momentary, c.momentary);
    }
}

TEST_F (MultiBar, PaintsTheSegmentsBottomUpInTheirColours)
{
    show (-18.0f, -16.0f, -14.0f);
    juce::Image image (juce::Image::ARGB, 35, 315, true);
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }
    // Blending rounds differently from Colour::overlaidWith, so allow a step or two per channel.
    const auto near = [&] (int y, juce::Colour over)
    {
        // The expected colour is the segment colour laid over boxBackgroundColour. For the empty
        // part, a transparent overlay leaves the background itself.
        const auto expected = boxBackgroundColour.overlaidWith (over);
        const auto actual = image.getPixelAt (17, y);
        return std::abs (actual.getRed() - expected.getRed()) <= 2 && std::abs (actual.getGreen() - expected.getGreen()) <= 2
               && std::abs (actual.getBlue() - expected.getBlue()) <= 2;
    };
    EXPECT_TRUE (near (313, accentColour));                      // integrated, rows 235..313
    EXPECT_TRUE (near (313 - 100, accentColour.withAlpha (0.5f))); // short-term, rows 157..234
    EXPECT_TRUE (near (313 - 200, textColour.withAlpha (0.5f)));   // momentary, rows 79..156
    EXPECT_TRUE (near (20, juce::Colours::transparentBlack));     // empty above
}

TEST_F (MultiBar, PeakMarkerOnlyAboveTheScaleFloorAndTheOtherTwoValues)
{
    const struct
    {
        float peak, i, s;
        bool shown;
    } cases[] = {
        { -14.0f, -18.0f, -16.0f, true },
        { -14.0f, -14.0f, -16.0f, false },
        { -14.0f, -18.0f, -13.0f, false },
        { -20.0f, minusInf, minusInf, false },
        { -60.0f, minusInf, minusInf, false },
    };
    // The marker stays hidden when the peak equals the integrated value, lies below the short-term
    // value, or sits at or below the -20 floor.
    for (const auto& c : cases)
    {
        bar.peak = c.peak;
        show (c.i, c.s, -30.0f);
        EXPECT_EQ (bar.getPeakMarkerY().has_value(), c.shown) << c.peak << " " << c.i << " " << c.s;
    }

    bar.peak = -14.0f;
    show (-18.0f, -16.0f, -30.0f);
    // -14 is 6 LU above -20, so 6 x 315 / 8 = 236.25 up from the bottom. Less 1.5 more, the marker
    // lands at y 77.25.
    EXPECT_FLOAT_EQ (*bar.getPeakMarkerY(), 315.0f - 6.0f * 315.0f / 8.0f - 1.5f);
}
} // namespace
