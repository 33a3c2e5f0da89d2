/*
 * Tests the gate lamps. A 22-pixel circle is centred in the component's area inset by five. The
 * labelled form puts the lamp to the left or right of a right-aligned caption. A lamp lights, in
 * its own colour, while its getter returns nonzero. Lamps poll every 20 ms.
 */
#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "editor/controls/VornGateMeter.h"

TEST (GateLamp, CircleSitsCentredInTheAreaInsetByFive)
{
    // At 36x36 the inset area is 26 square with its centre at 18, so the circle starts at 7. At
    // 100x40 the centre is (50, 20), giving (39, 9). At 4x4 the inset area collapses to a point at
    // (5, 5), giving -6.
    const struct { int w, h; juce::Rectangle<float> circle; } cases[] = {
        { 36, 36, { 7, 7, 22, 22 } },
        { 37, 37, { 7, 7, 22, 22 } },
        { 100, 40, { 39, 9, 22, 22 } },
        { 4, 4, { -6, -6, 22, 22 } },
    };

    for (const auto& c : cases)
    {
        VornGateMeter lamp ([] { return 0; });
        lamp.setSize (c.w, c.h);
        EXPECT_EQ (lamp.getLampBounds(), c.circle) << c.w << "x" << c.h;
    }
}

TEST (LabelledGateLamp, LampAndCaptionSwapSidesWithTheLayout)
{
    // The caption takes the inset area minus a 37-pixel slot for the lamp: 110 - 37 = 73 at width
    // 120, 208 - 37 = 171 at width 218, and no width at all at 30.
    const struct { int layout, w, h; juce::Rectangle<float> circle; juce::Rectangle<int> caption; } cases[] = {
        { VornLabelledGateMeter::lampLeft, 120, 40, { 12, 9, 22, 22 }, { 42, 5, 73, 30 } },
        { VornLabelledGateMeter::lampRight, 120, 40, { 85, 9, 22, 22 }, { 5, 5, 73, 30 } },
        { VornLabelledGateMeter::lampLeft, 218, 59, { 12, 18, 22, 22 }, { 42, 5, 171, 49 } },
        { VornLabelledGateMeter::lampRight, 218, 59, { 183, 18, 22, 22 }, { 5, 5, 171, 49 } },
        { VornLabelledGateMeter::lampLeft, 30, 30, { 4, 4, 22, 22 }, { 25, 5, 0, 20 } },
    };

    for (const auto& c : cases)
    {
        VornLabelledGateMeter lamp ([] { return 0; }, "FREEZE", c.layout, accentColour);
        lamp.setSize (c.w, c.h);
        EXPECT_EQ (lamp.getLampBounds(), c.circle) << c.layout << " " << c.w << "x" << c.h;
        EXPECT_EQ (lamp.getCaptionBounds(), c.caption) << c.layout << " " << c.w << "x" << c.h;
    }
}

TEST (GateLamp, LightsWhileTheGetterIsNonZero)
{
    int gate = 0;
    VornGateMeter lamp ([&] { return gate; });
    lamp.setSize (36, 36);

    // The gate values 1 and 3 give the same lit colour, so only zero against nonzero matters.
    const struct { int gate; juce::Colour centre; } steps[] = {
        { 0, boxBackgroundColour }, { 1, widget_test::over (boxBackgroundColour, accentColour) },
        { 3, widget_test::over (boxBackgroundColour, accentColour) }, { 0, boxBackgroundColour },
    };

    for (const auto& step : steps)
    {
        gate = step.gate;
        lamp.timerCallback();
        auto image = widget_test::snapshotOf (lamp);
        // accentColour is slightly translucent: over a transparent image it keeps its own alpha.
        auto centre = image.getPixelAt (18, 18);
        if (step.gate != 0)
            EXPECT_TRUE (widget_test::near (centre, accentColour)) << step.gate;
        else
            EXPECT_EQ (centre, boxBackgroundColour) << step.gate;
        // The corner lies outside the circle and must stay fully transparent in both states.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    }
}

TEST (LabelledGateLamp, LightsInItsOwnColourAndDrawsItsCaption)
{
    int pause = 0;
    VornLabelledGateMeter lamp ([&] { return pause; }, "PAUSE", VornLabelledGateMeter::lampRight, pauseLampColour);
    lamp.setSize (120, 40);

    // Before any tick the lamp is unlit. (96, 20) is the centre of the circle on the right at
    // 120x40.
    auto unlit = widget_test::snapshotOf (lamp);
    EXPECT_EQ (unlit.getPixelAt (96, 20), boxBackgroundColour);

    pause = 1;
    lamp.timerCallback();
    auto lit = widget_test::snapshotOf (lamp);
    EXPECT_TRUE (widget_test::near (lit.getPixelAt (96, 20), pauseLampColour));

    // The caption is right aligned: it ends near the caption box's right edge (x 78).
    int rightmost = -1, leftmost = 1000;
    for (int y = 5; y < 35; ++y)
        for (int x = 0; x < 80; ++x)
            if (lit.getPixelAt (x, y).getAlpha() > 0)
            {
                rightmost = juce::jmax (rightmost, x);
                leftmost = juce::jmin (leftmost, x);
            }
    EXPECT_GE (rightmost, 74);
    EXPECT_LE (rightmost, 78);
    // The leftmost text pixel must sit past the caption's left edge, which, together with the
    // right bound, shows the caption is right aligned.
    EXPECT_GT (leftmost, 5);
}

TEST (GateLamp, PollsEveryTwentyMilliseconds)
{
    std::atomic<int> gate { 0 };
    VornGateMeter lamp ([&] { return gate.load(); });
    VornLabelledGateMeter labelled ([&] { return gate.load(); }, "FREEZE", VornLabelledGateMeter::lampLeft, accentColour);
    lamp.setSize (36, 36);
    labelled.setSize (120, 40);
    // Both lamp forms must run the same 20 ms timer.
    EXPECT_EQ (lamp.getTimerInterval(), 20);
    EXPECT_EQ (labelled.getTimerInterval(), 20);

    gate = 1;
    EXPECT_TRUE (widget_test::pumpUntil ([&]
    {
        // (18, 18) and (23, 20) are the circle centres of the plain lamp and the labelled lamp
        // with the lamp on the left, at their sizes.
        return widget_test::near (widget_test::snapshotOf (lamp).getPixelAt (18, 18), accentColour)
            && widget_test::near (widget_test::snapshotOf (labelled).getPixelAt (23, 20), accentColour);
    }, 1000));
}
