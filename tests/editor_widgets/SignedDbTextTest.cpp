/*
 * Checks that makeSignedDbText gives positive dB values a plus sign and negative values a minus
 * sign, and writes zero as two blanks followed by 0.
 */
#include <gtest/gtest.h>
#include "editor/meters/SignedDbText.h"

TEST (SignedDbText, ScaleLabelsCarryTheirSignAndZeroLinesUpWithTwoBlanks)
{
    const struct { float value; const char* text; } cases[] = {
        { -60.0f, "-60" }, { -5.0f, "-5" }, { 0.0f, "  0" }, { 5.0f, "+5" }, { 10.0f, "+10" }, { -40.0f, "-40" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeSignedDbText (c.value), juce::String (c.text)) << c.value;
}
