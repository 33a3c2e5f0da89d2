/*
 * Checks the font that getCustomFont returns: its typeface name and style, one typeface object
 * shared by all calls while each returned Font is sized on its own, and a width from
 * getTextWidthRoundedUp that is plausible and repeatable.
 */
#include <gtest/gtest.h>

#include "editor/CustomFont.h"

TEST (CustomFont, isRobotoRegularFromTheEmbeddedFileAndSharedBetweenCalls)
{
    const auto first = getCustomFont();
    const auto second = getCustomFont();

    EXPECT_EQ (first.getTypefaceName(), "Roboto");
    EXPECT_EQ (first.getTypefaceStyle(), "Regular");
    // Equal raw typeface pointers show that the embedded file is loaded once and then reused.
    EXPECT_EQ (first.getTypefacePtr().get(), second.getTypefacePtr().get());
}

TEST (CustomFont, fontsSizedByTheirCallersStayIndependent)
{
    auto small = getCustomFont();
    auto large = getCustomFont();
    small.setHeight (11.0f);
    large.setHeight (22.0f);

    EXPECT_FLOAT_EQ (small.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (large.getHeight(), 22.0f);
    EXPECT_GT (large.getStringWidthFloat ("R7s"), small.getStringWidthFloat ("R7s"));
}

TEST (CustomFont, headerModelTextWidthIsStable)
{
    const int width = getTextWidthRoundedUp (getCustomFont().withHeight (22.0f), "R7s");
    EXPECT_GT (width, 20);
    EXPECT_LT (width, 60);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (getTextWidthRoundedUp (getCustomFont().withHeight (22.0f), "R7s"), width);
}
