/*
 * Checks the colour rules for loudness against a target, and the number formatting of the readout
 * button. The plain rule gives amber from one LU below the target and red at the target. The
 * counted rule stays amber over the target until the over-target count reaches the limit.
 */
#include <gtest/gtest.h>
#include "editor/Palette.h"
#include "editor/loudness/VornLoudnessButton.h"
#include "editor/loudness/WarningColour.h"

namespace
{
struct ColourCase
{
    float value;
    int count;
    juce::Colour plain;
    juce::Colour held;
};

TEST (LoudnessColours, FollowTheTargetWithAndWithoutTheOverTargetCount)
{
    constexpr float target = -16.0f;
    constexpr int limit = 750;
    // Rows with one value and different counts tell the two rules apart. At -15.8 the count
    // decides between amber and red at 750, while at -15.81 even a count of 1000 leaves the
    // counted colour amber.
    const ColourCase cases[] = {
        { -17.1f, 0, textColour, textColour },
        { -17.0f, 0, warningAmberColour, warningAmberColour },
        { -16.5f, 0, warningAmberColour, warningAmberColour },
        { -16.0f, 0, overRedColour, warningAmberColour },
        { -15.81f, 1000, overRedColour, warningAmberColour },
        { -15.8f, 749, overRedColour, warningAmberColour },
        { -15.8f, 750, overRedColour, overRedColour },
        { -3.0f, 751, overRedColour, overRedColour },
        { -3.0f, 0, overRedColour, warningAmberColour },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " count " + juce::String (c.count));
        EXPECT_EQ (warningColour (c.value, target), c.plain);
        EXPECT_EQ (warningColourWithCount (c.value, target, c.count, limit), c.held);
    }
}

TEST (LoudnessReadout, FormatsOneDecimalWithSignAndMinusInfinityBelowTheFloor)
{
    const struct
    {
        float value;
        int floor;
        const char* text;
    } cases[] = {
        { -16.3f, -40, "-16.3" }, { 0.0f, -40, "+0.0" },    { 2.04f, -40, "+2.0" },
        { -40.0f, -40, "-40.0" }, { -41.0f, -40, "-Inf" },  { -90.0f, -40, "-Inf" },
        { -41.0f, -60, "-41.0" }, { -61.0f, -60, "-Inf" },
        { -std::numeric_limits<float>::infinity(), -60, "-Inf" },
    };
    // Values below the floor read -Inf and the floor itself still prints. So -41 gives -Inf with
    // floor -40 but -41.0 with floor -60.
    for (const auto& c : cases)
    {
        VornLoudnessButton readout (c.floor, false);
        readout.value = c.value;
        EXPECT_EQ (readout.getText(), juce::String (c.text)) << c.value;
    }
}

TEST (LoudnessReadout, ANewReadoutShowsMinusInfinityAtTheMeterFloor)
{
    VornLoudnessButton readout (-40, true);
    EXPECT_EQ (readout.getText(), "-Inf");
}
} // namespace
