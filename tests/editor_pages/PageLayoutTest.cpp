/*
 * Pins the layout of the processing, loudness and codec pages by sizing each page and comparing
 * every child's bounds with fixed rectangles. Two sizes are used: the size each page gives itself
 * when built, and the smaller size named as what the GUI gives the processing page. Further tests
 * check knob order and captions against parameter IDs, child order where controls overlap, and
 * that a zero-size layout has no negative sizes and still paints.
 */
#include <gtest/gtest.h>
#include "PluginFixture.h"
#include "editor/pages/CodecTab.h"
#include "editor/pages/LoudnessTab.h"
#include "editor/pages/ProcessingTab.h"

namespace
{
using R = juce::Rectangle<int>;

struct PageSize
{
    int w, h;
};
constexpr PageSize shownSize { 990, 608 }; // what GUI gives the processing page
constexpr PageSize ownSize { 1000, 685 };  // what every page gives itself

struct PageLayout : public ::testing::Test
{
    // Each test gets a fresh plugin, and the pages are built from its processor.
    PluginFixture plugin;
};

TEST_F (PageLayout, ProcessingPagePlacesEveryChild)
{
    const struct
    {
        PageSize size;
        R levels, pause, freeze;
        std::array<R, 5> grMeters;
        R multiMeter, logo;
        // The five knobs share y, width and height and step 131 pixels apart from knobX0. Their
        // captions share the knob width, with captionY equal to knobY + knobH in both cases.
        int knobX0, knobY, knobW, knobH, captionY, captionH;
        R codec, detail;
    } cases[] = {
        { shownSize, { 5, 30, 207, 391 }, { 267, 342, 218, 59 }, { 505, 342, 218, 59 },
          { R { 229, 45, 88, 297 }, R { 331, 45, 88, 297 }, R { 433, 45, 88, 297 }, R { 535, 45, 88, 297 }, R { 638, 47, 122, 312 } },
          { 778, 39, 207, 382 }, { 43, 428, 114, 172 }, 172, 461, 131, 106, 567, 36, { 854, 453, 90, 47 }, { 854, 524, 90, 47 } },
        { ownSize, { 5, 30, 210, 445 }, { 270, 387, 220, 66 }, { 510, 387, 220, 66 },
          { R { 232, 51, 88, 336 }, R { 334, 51, 88, 336 }, R { 436, 51, 88, 336 }, R { 538, 51, 88, 336 }, R { 644, 54, 123, 352 } },
          { 785, 39, 210, 436 }, { 48, 482, 114, 195 }, 177, 515, 131, 123, 638, 42, { 859, 507, 90, 58 }, { 859, 589, 90, 58 } },
    };

    ProcessingTab page (*plugin.processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size.w) + "x" + juce::String (c.size.h));
        page.setSize (c.size.w, c.size.h);
        EXPECT_EQ (page.getLevels().getBounds(), c.levels);
        EXPECT_EQ (page.getPauseLamp().getBounds(), c.pause);
        EXPECT_EQ (page.getFreezeLamp().getBounds(), c.freeze);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (page.getGRMeter (i).getBounds(), c.grMeters[(size_t) i]) << "meter " << i;
        EXPECT_EQ (page.getMultiMeter().getBounds(), c.multiMeter);
        EXPECT_EQ (page.getLogo().getBounds(), c.logo);
        ASSERT_EQ (page.getNumKnobs(), 5);
        for (int k = 0; k < 5; ++k)
        {
            // At the shown size knob 4 sits at 172 + 4 x 131 = 696. Its caption starts at 461 +
            // 106 = 567, right under the knob.
            const auto x = c.knobX0 + 131 * k;
            EXPECT_EQ (page.getKnob (k).getBounds(), R (x, c.knobY, c.knobW, c.knobH)) << "knob " << k;
            EXPECT_EQ (page.getKnobLabel (k).getBounds(), R (x, c.captionY, c.knobW, c.captionH)) << "caption " << k;
        }
        EXPECT_EQ (page.getCodecButton().getBounds(), c.codec);
        EXPECT_EQ (page.getDetailButton().getBounds(), c.detail);
    }
}

TEST_F (PageLayout, ProcessingPageKnobsAreInTableOrder)
{
    ProcessingTab page (*plugin.processor);
    // Knob k is bound to ids[k]: its title must equal the parameter ID and its value that
    // parameter's current value.
    const char* ids[] = { "Drive", "Freeze Gate Threshold", "Density", "LUFS Target", "True Peak dBFS" };
    const char* captions[] = { "DRIVE", "FREEZE", "DENSITY", "LUFS TARGET", "TRUE PEAK dBFS" };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (page.getKnob (k).getTitle(), ids[k]);
        EXPECT_EQ (page.getKnobLabel (k).lines[0], captions[k]);
        EXPECT_EQ (page.getKnob (k).getValue(), plugin.value (ids[k])) << ids[k];
    }
    // The codec button's text reflects the CODEC parameter, which reads Off on a freshly built
    // plugin.
    EXPECT_EQ (page.getCodecButton().getButtonText(), "CODEC Off");
}

TEST_F (PageLayout, LoudnessPagePlacesEveryChild)
{
    const struct
    {
        PageSize size;
        R levels;
        // The three loudness meters share y, width and height; only x differs.
        int meterX[3];
        int meterY, meterW, meterH;
        R reset, lim, luGr;
        int readingX, readingY, readingW;
        R logo;
        // Six control-row boxes, each 117 wide. Their left edges step 142 apart at full size (151,
        // 293, ...) and 141 at the shown size.
        int boxX[6];
        int boxY, knobH, captionH;
    } cases[] = {
        { ownSize, { 5, 30, 210, 479 }, { 225, 388, 551 }, 58, 163, 355, { 388, 381, 163, 55 }, { 747, 58, 108, 340 },
          { 863, 58, 108, 340 }, 740, 398, 238, { 17, 516, 122, 161 }, { 151, 293, 435, 577, 719, 861 }, 545, 101, 34 },
        { shownSize, { 5, 30, 207, 421 }, { 222, 383, 544 }, 51, 161, 313, { 383, 381, 161, 55 }, { 740, 51, 107, 300 },
          { 855, 51, 107, 300 }, 733, 351, 236, { 16, 458, 121, 142 }, { 149, 290, 431, 572, 713, 854 }, 487, 87, 29 },
    };

    LoudnessTab page (*plugin.processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size.w) + "x" + juce::String (c.size.h));
        page.setSize (c.size.w, c.size.h);
        EXPECT_EQ (page.getLevels().getBounds(), c.levels);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (page.getLoudnessMeter (i).getBounds(), R (c.meterX[i], c.meterY, c.meterW, c.meterH)) << i;
        EXPECT_EQ (page.getResetButton().getBounds(), c.reset);
        EXPECT_EQ (page.getGRMeter (0).getBounds(), c.lim);
        EXPECT_EQ (page.getGRMeter (1).getBounds(), c.luGr);
        // The two readings stack 40 high each, the second starting where the first ends.
        EXPECT_EQ (page.getReading (0).getBounds(), R (c.readingX, c.readingY, c.readingW, 40));
        EXPECT_EQ (page.getReading (1).getBounds(), R (c.readingX, c.readingY + 40, c.readingW, 40));
        EXPECT_EQ (page.getLogo().getBounds(), c.logo);

        // Control row: LUFS Target, LUFS Drive, AES mode, window, True Peak dBFS, Master Out.
        const int knobBoxes[] = { 0, 1, 4, 5 };
        const auto boxHeight = c.knobH + c.captionH;
        for (int k = 0; k < 4; ++k)
        {
            // Knobs fill boxes 0, 1, 4 and 5 in turn. Boxes 2 and 3 hold the AES mode and window
            // buttons, which span knob plus caption height.
            const auto x = c.boxX[knobBoxes[k]];
            EXPECT_EQ (page.getKnob (k).getBounds(), R (x, c.boxY, 117, c.knobH)) << "knob " << k;
            EXPECT_EQ (page.getKnobLabel (k).getBounds(), R (x, c.boxY + c.knobH, 117, c.captionH)) << "caption " << k;
        }
        EXPECT_EQ (page.getAesModeButton().getBounds(), R (c.boxX[2], c.boxY, 117, boxHeight));
        EXPECT_EQ (page.getWindowButton().getBounds(), R (c.boxX[3], c.boxY, 117, boxHeight));
    }
}

TEST_F (PageLayout, ResetLiesOnTopOfTheShortTermMeter)
{
    LoudnessTab page (*plugin.processor);
    // A higher child index puts the reset button in front of the short-term meter it overlaps, so
    // it is painted above it.
    EXPECT_GT (page.getIndexOfChildComponent (&page.getResetButton()),
               page.getIndexOfChildComponent (&page.getLoudnessMeter (1)));
    EXPECT_TRUE (page.getResetButton().getBounds().intersects (page.getLoudnessMeter (1).getBounds()));
}

TEST_F (PageLayout, CodecPagePlacesEveryChild)
{
    const struct
    {
        PageSize size;
        int x, w, h, y0;
        R monoBass, logo;
    } cases[] = {
        { ownSize, 155, 690, 65, 170, { 155, 462, 690, 48 }, { 10, 593, 980, 82 } },
        { shownSize, 153, 684, 57, 151, { 153, 407, 684, 44 }, { 10, 527, 970, 71 } },
    };

    CodecTab page (*plugin.processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size.w) + "x" + juce::String (c.size.h));
        page.setSize (c.size.w, c.size.h);
        // The four codec buttons stack with no gaps, each h below the last. At full size they
        // start at 170, 235, 300 and 365.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (page.getCodecButton (i).getBounds(), R (c.x, c.y0 + i * c.h, c.w, c.h)) << i;
        EXPECT_EQ (page.getMonoBassButton().getBounds(), c.monoBass);
    }
}

template <typename Page>
void expectEmptyLayoutHasNoNegativeSizes (Page& page)
{
    // At 0 by 0 the margin arithmetic could push sizes below zero. Only widths and heights are
    // checked, so negative positions still pass.
    page.setSize (0, 0);
    for (auto* child : page.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
    // A 1 by 1 image is enough, since only painting at zero size without failing matters, not what
    // gets drawn.
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    page.paintEntireComponent (g, false);
}

TEST_F (PageLayout, EveryPageLaysOutAndPaintsAtZeroSize)
{
    ProcessingTab processing (*plugin.processor);
    LoudnessTab loudness (*plugin.processor);
    CodecTab codec (*plugin.processor);
    expectEmptyLayoutHasNoNegativeSizes (processing);
    expectEmptyLayoutHasNoNegativeSizes (loudness);
    expectEmptyLayoutHasNoNegativeSizes (codec);
}

TEST_F (PageLayout, EveryPageSizesItselfWhenBuilt)
{
    ProcessingTab processing (*plugin.processor);
    LoudnessTab loudness (*plugin.processor);
    CodecTab codec (*plugin.processor);
    // Each page must size itself to the full-size layout of 1000 by 685 in its constructor, before
    // any setSize call.
    for (juce::Component* page : { (juce::Component*) &processing, (juce::Component*) &loudness, (juce::Component*) &codec })
        EXPECT_EQ (page->getBounds(), R (0, 0, 1000, 685));
}
} // namespace
