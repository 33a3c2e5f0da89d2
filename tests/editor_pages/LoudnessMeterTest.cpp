/*
 * Checks the single-bar loudness meter, which polls a loudness lambda on timer 0 and feeds a bar
 * and a text readout, each carrying the target and an over-target count. In hold mode the readout
 * shows the highest value since timer 1 last emptied the held value, while the bar follows the
 * current value. Without hold, both show the current value. The tests also pin where the bar and
 * readout sit inside the meter, and the bar's fill and held-line geometry.
 */
#include <gtest/gtest.h>
#include "editor/Palette.h"
#include "editor/loudness/VornLoudnessMeter.h"

namespace
{
struct MeterFixture
{
    // The lambda reads the fixture's own loudness field, so a test steers each poll by assigning
    // that field.
    explicit MeterFixture (bool holdMode) : meter ([this] { return loudness; }, "Momentary", -40.0f, 0.0f, holdMode)
    {
        meter.setBounds (0, 0, 163, 300);
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            meter.timerCallback (0);
    }

    // Declared before the meter, so it is initialised before the meter that holds a lambda reading
    // it is built.
    float loudness = -60.0f;
    VornLoudnessMeter meter;
};

TEST (LoudnessMeter, HeldValueOverTheTargetTurnsRedOnlyAfterFifteenSeconds)
{
    MeterFixture f (true);
    f.loudness = -15.5f;

    // One tick short of the count at which the held over-target readout turns red, so it is still
    // amber.
    f.ticks (749);
    EXPECT_EQ (f.meter.getReadout().getTextColour(), warningAmberColour);
    EXPECT_EQ (f.meter.getReadout().getText(), "-15.5");

    f.ticks (1); // 750 ticks of 20 ms
    EXPECT_EQ (f.meter.getReadout().getTextColour(), overRedColour);
    EXPECT_EQ (f.meter.getBar().count, 750);

    // Once the held value is emptied and the loudness sits at the target, one tick resets the count.
    f.loudness = -16.0f;
    // Without emptying the held value, the held -15.5 would still be the value shown.
    f.meter.timerCallback (1);
    f.ticks (1);
    EXPECT_EQ (f.meter.getReadout().count, 0);
    EXPECT_EQ (f.meter.getBar().count, 0);
    f.loudness = -15.5f;
    // Back over the target with the count restarted from zero, one tick gives amber again instead
    // of red.
    f.ticks (1);
    EXPECT_EQ (f.meter.getReadout().getTextColour(), warningAmberColour);
}

TEST (LoudnessMeter, TheCountRunsEvenWhenNothingChanges)
{
    MeterFixture f (true);
    f.loudness = -10.0f;
    // The count grows by one each tick while the value stays over the target, even though the
    // shown value stops changing after the first tick.
    f.ticks (1);
    const auto shownAfterFirstTick = f.meter.getReadout().value.load();
    f.ticks (9);
    EXPECT_EQ (f.meter.getReadout().count, 10);
    EXPECT_EQ (f.meter.getReadout().value.load(), shownAfterFirstTick);
}

TEST (LoudnessMeter, WithoutHoldTheReadoutShowsTheCurrentValueAndTurnsRedAtTheTarget)
{
    const struct
    {
        float value;
        juce::Colour colour;
    } cases[] = { { -17.1f, textColour }, { -16.5f, warningAmberColour }, { -16.0f, overRedColour } };

    MeterFixture f (false);
    f.loudness = -5.0f;
    f.ticks (1); // a higher value before: the readout must not show a held maximum
    for (const auto& c : cases)
    {
        f.loudness = c.value;
        f.ticks (1);
        EXPECT_EQ (f.meter.getReadout().value.load(), c.value);
        EXPECT_EQ (f.meter.getReadout().getTextColour(), c.colour) << c.value;
        // Without hold the count stays zero even at the target, so the red at -16 comes from the
        // plain colour rule alone.
        EXPECT_EQ (f.meter.getReadout().count, 0);
    }
}

TEST (LoudnessMeter, HoldModeShowsTheHighestValueOfTheSecond)
{
    MeterFixture f (true);
    const struct
    {
        float value;
        bool secondElapsed;
        float readout;
        float bar;
    } steps[] = {
        { -20.0f, false, -20.0f, -20.0f },
        { -12.0f, false, -12.0f, -12.0f },
        { -18.0f, false, -12.0f, -18.0f },
        { -18.0f, true, -18.0f, -18.0f },
    };
    for (const auto& s : steps)
    {
        f.loudness = s.value;
        // The last step empties the held -12 before polling, so the readout drops to -18 and the
        // held value with it.
        if (s.secondElapsed)
            f.meter.timerCallback (1);
        f.ticks (1);
        EXPECT_EQ (f.meter.getReadout().value.load(), s.readout);
        EXPECT_EQ (f.meter.getBar().value.load(), s.bar);
        EXPECT_EQ (f.meter.getBar().held.load(), s.readout);
    }
}

TEST (LoudnessMeter, SetTargetEmptiesTheHeldValueAndTheCounts)
{
    MeterFixture f (true);
    f.loudness = -12.0f;
    f.ticks (5);
    // A new target empties the held value to -41 and zeroes both counts, although readings have
    // already been taken.
    f.meter.setTarget (-23.0f);
    EXPECT_EQ (f.meter.getHeld(), -41.0f);
    EXPECT_EQ (f.meter.getBar().count, 0);
    EXPECT_EQ (f.meter.getReadout().count, 0);
    EXPECT_EQ (f.meter.getBar().target, -23.0f);
    EXPECT_EQ (f.meter.getReadout().target, -23.0f);

    f.loudness = -22.5f;
    f.ticks (1);
    EXPECT_EQ (f.meter.getReadout().count, 1); // over the new target
}

TEST (LoudnessMeter, ANewMeterShowsMinusInfinityUntilAValueAboveItsEmptyHeldValue)
{
    MeterFixture f (true);
    EXPECT_EQ (f.meter.getReadout().getText(), "-Inf");
    f.loudness = -std::numeric_limits<float>::infinity();
    f.ticks (1);
    EXPECT_EQ (f.meter.getReadout().getText(), "-Inf");
    f.loudness = -30.0f;
    f.ticks (1);
    EXPECT_EQ (f.meter.getReadout().getText(), "-30.0");
}

TEST (LoudnessMeter, LaysOutBarAndReadoutAtFixedSizes)
{
    const struct
    {
        int w, h;
        juce::Rectangle<int> bar, readout;
    } cases[] = {
        { 163, 300, { 64, 22, 35, 250 }, { 64, 273, 35, 27 } },
        { 163, 355, { 64, 22, 35, 250 }, { 64, 328, 35, 27 } },
        { 35, 40, { 0, 22, 35, 250 }, { 0, 18, 35, 27 } }, // 18 pixels left under the title: the box is centred on them
        { 0, 0, { -17, 0, 35, 250 }, { -17, -13, 35, 27 } },
    };
    // The bar is always 35 by 250 and the readout 35 by 27, both at x = (width - 35) / 2. For
    // example (163 - 35) / 2 = 64, and (0 - 35) / 2 truncates to -17. When there is room the
    // readout sits at the bottom, as 300 - 27 = 273.
    for (const auto& c : cases)
    {
        MeterFixture f (true);
        f.meter.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (f.meter.getBar().getBounds(), c.bar) << c.w << "x" << c.h;
        EXPECT_EQ (f.meter.getReadout().getBounds(), c.readout) << c.w << "x" << c.h;
    }
}

TEST (LoudnessMeter, BarFillAndHeldLineFollowTheScale)
{
    LUFSPaint bar (-40, 0, true);
    bar.setBounds (0, 0, 35, 250); // 248 inner rows
    const struct
    {
        float value;
        int fill;
        int heldY;
    } cases[] = {
        { -40.0f, 0, 248 },   // at the floor: no fill
        { -20.0f, 124, 124 }, // (20 * 247 / 40 + 1) = 124.5
        { 0.0f, 248, 1 },
        { 6.0f, 248, 1 },     // above the scale: full, line at the top
    };
    for (const auto& c : cases)
    {
        // Value and held are set alike, so fill and held line come from one level. At 0 the fill
        // covers all 248 rows and the line sits at y 1.
        bar.value = c.value;
        bar.held = c.value;
        EXPECT_EQ (bar.getFillHeight(), c.fill) << c.value;
        EXPECT_EQ (bar.getHeldLineY(), c.heldY) << c.value;
    }
}
} // namespace
