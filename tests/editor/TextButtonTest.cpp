/*
 * Tests splitIntoWords and VornTextButton: how a text breaks into lines, which part of the button
 * takes clicks, how the face colour follows the toggle state, and which buttons toggle when
 * clicked.
 */
#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "editor/VornTextButton.h"

namespace
{
struct SplitCase
{
    const char* text;
    std::vector<std::string> lines;
};

class SplitIntoWords : public ::testing::TestWithParam<SplitCase>
{
};
} // namespace

TEST_P (SplitIntoWords, oneWordPerLineAndThreeWordsOnTwoLines)
{
    // Lines come back as juce::String and are turned into std::string so that the whole vector
    // compares at once.
    const auto lines = splitIntoWords (GetParam().text);
    std::vector<std::string> actual;
    for (const auto& line : lines)
        actual.push_back (line.toStdString());

    EXPECT_EQ (actual, GetParam().lines);
}

// Each blank starts a line, so extra blanks give empty lines and a leading blank gives an empty
// first line. A trailing blank adds nothing, and an empty text gives no lines; three words make
// two lines with the first two kept together.
INSTANTIATE_TEST_SUITE_P (Texts, SplitIntoWords,
                          ::testing::Values (SplitCase { "Engaged", { "Engaged" } },
                                             SplitCase { "Gate to Zero", { "Gate to", "Zero" } },
                                             SplitCase { "AES Mode", { "AES", "Mode" } },
                                             SplitCase { "one two three four", { "one", "two", "three", "four" } },
                                             SplitCase { "Mono  Low Bass", { "Mono", "", "Low", "Bass" } },
                                             SplitCase { "Mono   Bass", { "Mono", "", "", "Bass" } },
                                             // Two words and a double blank make three lines, so they are joined.
                                             SplitCase { "Mono  Bass", { "Mono ", "Bass" } },
                                             SplitCase { "Input ", { "Input" } },
                                             SplitCase { " Output", { "", "Output" } },
                                             SplitCase { "", {} }));

namespace
{
struct HitCase
{
    bool multiLine;
    int height;
    int x, y;
    bool hits;
};

class TextButtonHitBand : public ::testing::TestWithParam<HitCase>
{
};
} // namespace

TEST_P (TextButtonHitBand, onlyTheCentredBoxTakesClicks)
{
    // Off text of two lines: a multi-line box is (int) (2 * 15 + 10) = 40 high.
    VornTextButton button ("Gate Zero", "On", true);
    // multiLine switches the box height from a fixed band to one sized by the number of text
    // lines.
    button.multiLine = GetParam().multiLine;
    // 135 wide, as in the other button tests, so the 95-wide box is centred 20 pixels in.
    button.setSize (135, GetParam().height);

    EXPECT_EQ (button.hitTest (GetParam().x, GetParam().y), GetParam().hits)
        << "at " << GetParam().x << ", " << GetParam().y;
}

// Each case is placed on an edge of the box or one pixel outside it.
INSTANTIATE_TEST_SUITE_P (Points, TextButtonHitBand,
                          ::testing::Values (
                              // 60 high, single line: only the 40-pixel band y 10...49 counts.
                              HitCase { false, 60, 67, 9, false },
                              HitCase { false, 60, 67, 10, true },
                              HitCase { false, 60, 67, 49, true },
                              HitCase { false, 60, 67, 50, false },
                              // The 95-wide box starts at (135 - 95) / 2 = 20.
                              HitCase { false, 60, 19, 30, false },
                              HitCase { false, 60, 20, 30, true },
                              HitCase { false, 60, 114, 30, true },
                              HitCase { false, 60, 115, 30, false },
                              // Multi-line, 100 high: the 40-high box sits at y 30...69.
                              HitCase { true, 100, 67, 29, false },
                              HitCase { true, 100, 67, 30, true },
                              HitCase { true, 100, 67, 69, true },
                              HitCase { true, 100, 67, 70, false }));

TEST (TextButton, togglingButtonFaceFollowsItsToggleStateAndBoxIsCentred)
{
    // The constructor's third argument makes this a toggling button.
    VornTextButton button ("Engaged", "Bypassed", true);
    button.faceOffColour = juce::Colours::red;
    button.faceOnColour = juce::Colours::blue;
    button.setSize (135, 38);

    auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    // (22, 3) is just inside the box, which starts at x 20 with its outline on that column.
    EXPECT_EQ (image.getPixelAt (22, 3), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (20, 3), outlineColour) << "one-pixel outline at the box edge";
    // (10, 19) is left of the box at mid-height.
    EXPECT_EQ (image.getPixelAt (10, 19).getAlpha(), 0) << "nothing outside the 95-wide box";

    button.setToggleState (true, juce::dontSendNotification);
    image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (22, 3), juce::Colours::blue);
}

TEST (TextButton, clickTogglesOnlyAToggleButton)
{
    VornTextButton toggling ("Input", "Output", true);
    VornTextButton momentary ("Reset", "Reset", false);

    // Only the constructor's third argument differs between the two buttons, and it decides both
    // clicking and toggling.
    EXPECT_TRUE (toggling.getClickingTogglesState());
    EXPECT_TRUE (toggling.isToggleable());
    EXPECT_FALSE (momentary.getClickingTogglesState());
    EXPECT_FALSE (momentary.isToggleable());
}
