/*
 * Checks a loudness text reading that polls a lambda. The tests call its timer by hand: timer 0 is
 * a poll and timer 1 empties the held value. Each test then compares the shown number and the
 * title-value-unit text.
 */
#include <gtest/gtest.h>
#include "editor/loudness/VornLUFSReading.h"

namespace
{
float minusInfinity() { return -std::numeric_limits<float>::infinity(); }

TEST (LUFSReading, ShowsTitleThreeBlanksValueAndUnit)
{
    float loudness = -16.3f;
    VornLUFSReading reading ([&] { return loudness; }, "INTEGRATED ", -60.0f);
    EXPECT_EQ (reading.getText(), "INTEGRATED   +0.0 LUFS"); // before the first poll

    reading.timerCallback (0);
    EXPECT_EQ (reading.getText(), "INTEGRATED   -16.3 LUFS");
}

TEST (LUFSReading, EachPollShowsTheLargerOfTheValueAndTheEmptyHeldValue)
{
    float loudness = -16.3f;
    VornLUFSReading reading ([&] { return loudness; }, "SHORT TERM ", -60.0f);
    const struct
    {
        float value;
        bool resetHeld;
        float shown;
    } steps[] = {
        { -16.3f, false, -16.3f },
        { -20.0f, false, -16.3f }, // still held
        { -20.0f, true, -20.0f },
        { -70.0f, true, -41.0f },  // the empty held value is the floor of what is shown
        { minusInfinity(), true, -41.0f },
    };
    for (const auto& s : steps)
    {
        loudness = s.value;
        // Emptying before the poll lets a lower value replace the held maximum, as on the third
        // step, where -20 follows a held -16.3.
        if (s.resetHeld)
            reading.timerCallback (1);
        reading.timerCallback (0);
        EXPECT_EQ (reading.getShown(), s.shown) << s.value;
    }
    EXPECT_EQ (reading.getText(), "SHORT TERM   -41.0 LUFS");
}
} // namespace
