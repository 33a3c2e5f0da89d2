/*
 * Checks the three-value loudness meter, built from the plugin processor and three lambdas for
 * integrated, short-term and momentary loudness. Its scale spans the target minus and plus four LU
 * and is rebuilt by setTarget. The readout holds the integrated value with an over-target count,
 * and a peak hold follows the momentary value. The tests drive timer 0 by hand and read back the
 * bar, readout, scale marks and a rendered snapshot.
 */
#include <gtest/gtest.h>
#include "PluginFixture.h"
#include "editor/Palette.h"
#include "editor/loudness/VornLoudnessMultiMeter.h"

namespace
{
struct MultiMeter : public ::testing::Test
{
    std::unique_ptr<VornLoudnessMultiMeter> make()
    {
        auto m = std::make_unique<VornLoudnessMultiMeter> (
            *plugin.processor, [this] { return integrated; }, [this] { return shortTerm; }, [this] { return momentary; },
            "LUFS", -60.0f);
        m->setBounds (0, 0, 210, 436);
        return m;
    }

    void ticks (VornLoudnessMultiMeter& m, int n)
    {
        for (int i = 0; i < n; ++i)
            m.timerCallback (0);
    }

    static juce::Array<float> labelledValues (const VornLoudnessMultiMeter& m)
    {
        juce::Array<float> values;
        for (const auto& mark : m.getScaleMarks())
            if (mark.labelled)
                values.add (mark.value);
        return values;
    }

    PluginFixture plugin;
    // All three start at minus infinity, so a meter polled before a test assigns them has measured
    // nothing.
    float integrated = -std::numeric_limits<float>::infinity();
    float shortTerm = -std::numeric_limits<float>::infinity();
    float momentary = -std::numeric_limits<float>::infinity();
};

TEST_F (MultiMeter, ScaleSpansTheTargetPlusMinusFourLU)
{
    const struct
    {
        float target;
        float first, last;
    } cases[] = {
        { -16.0f, -20.0f, -12.0f },
        { -23.0f, -27.0f, -19.0f },
        { -14.5f, -18.0f, -11.0f }, // marks start at whole numbers; -10 would lie above the bar
    };

    auto meter = make();
    for (const auto& c : cases)
    {
        meter->setTarget (c.target);
        const auto marks = meter->getScaleMarks();
        const auto labels = labelledValues (*meter);
        EXPECT_EQ (labels.getFirst(), c.first) << c.target;
        EXPECT_EQ (labels.getLast(), c.last) << c.target;
        EXPECT_EQ (meter->getMinLufs(), c.target - 4.0f);
        EXPECT_EQ (meter->getMaxLufs(), c.target + 4.0f);
    }

    meter->setTarget (-16.0f);
    // Seventeen marks, nine labelled, run from y 337 at the bottom to 22 at the top. That matches
    // the bar placed at y 22 with height 315, since 22 + 315 = 337.
    EXPECT_EQ (meter->getScaleMarks().size(), 17);
    EXPECT_EQ (labelledValues (*meter).size(), 9);
    EXPECT_FLOAT_EQ (meter->getScaleMarks().getFirst().y, 337.0f);
    EXPECT_FLOAT_EQ (meter->getScaleMarks().getLast().y, 22.0f);
}

TEST_F (MultiMeter, TakesItsTargetFromTheParameterWhenBuilt)
{
    // The parameter is set before the meter is built, and the scale minimum is expected to be -20
    // - 4 = -24 at once.
    plugin.set ("LUFS Target", -20.0f);
    auto meter = make();
    EXPECT_EQ (meter->getTarget(), -20.0f);
    EXPECT_EQ (meter->getMinLufs(), -24.0f);
}

TEST_F (MultiMeter, ANewTargetRestartsTheHeldReadoutAndItsCount)
{
    auto meter = make();
    integrated = -15.0f;
    ticks (*meter, 3);
    EXPECT_EQ (meter->getHeld(), -15.0f);
    EXPECT_EQ (meter->getReadout().count, 3);

    meter->setTarget (-23.0f);
    EXPECT_EQ (meter->getHeld(), -41.0f);
    EXPECT_EQ (meter->getReadout().count, 0);
    EXPECT_EQ (meter->getReadout().target, -23.0f);
}

TEST_F (MultiMeter, ReadoutShowsTheHeldIntegratedLoudnessAndTurnsRedAfterFifteenSeconds)
{
    auto meter = make();
    ticks (*meter, 1);
    EXPECT_EQ (meter->getReadout().getText(), "-41.0"); // nothing measured; its floor is -60

    integrated = -15.5f;
    shortTerm = -15.0f;
    momentary = -14.0f;
    ticks (*meter, 749);
    EXPECT_EQ (meter->getReadout().getText(), "-15.5");
    EXPECT_EQ (meter->getReadout().getTextColour(), warningAmberColour);
    ticks (*meter, 1);
    EXPECT_EQ (meter->getReadout().getTextColour(), overRedColour);
}

TEST_F (MultiMeter, PeakMarkerHoldsForFourSecondsAfterItsLastRise)
{
    auto meter = make();
    integrated = -18.0f;
    shortTerm = -17.0f;
    momentary = -10.0f; // a burst above the scale
    ticks (*meter, 1);
    // The three segments sum to 313, the full inner height of the 315-high bar, because the
    // momentary burst lies above the top of the scale.
    EXPECT_EQ (meter->getBar().getSegments().integrated + meter->getBar().getSegments().shortTerm
                   + meter->getBar().getSegments().momentary,
               313); // the grey segment reaches the top

    momentary = -15.0f;
    // The hold counts from the rise on the first tick, so 198 further ticks still keep the peak at
    // -10.
    ticks (*meter, 198);
    EXPECT_EQ (meter->getBar().peak, -10.0f);
    ticks (*meter, 1); // 200 ticks since the rise: the hold empties, the marker stays
    EXPECT_EQ (meter->getPeakHold(), -60.0f);
    EXPECT_EQ (meter->getBar().peak, -10.0f);
    // One tick after the hold empties, the marker takes the current momentary value of -15.
    ticks (*meter, 1);
    EXPECT_EQ (meter->getBar().peak, -15.0f);
}

TEST_F (MultiMeter, DrawsTheAmberTargetPointerAtTheMiddleOfTheBar)
{
    auto meter = make();
    const auto image = meter->createComponentSnapshot (meter->getLocalBounds());
    // The bar is centred: (210 - 35) / 2 = 87. Its bottom is 22 + 315 = 337, written here as 15 +
    // 7 + 315.
    const auto barX = (210 - 35) / 2;
    const auto bottom = 15 + 7 + 315;
    EXPECT_EQ (meter->getBar().getBounds(), juce::Rectangle<int> (barX, 22, 35, 315));
    // The target lies midway on a scale of target minus and plus four LU, so the pointer sits 157
    // rows up the 315-row bar. Nine rows higher, or inside the bar, the pixel is not amber.
    EXPECT_EQ (image.getPixelAt (barX - 6, bottom - 157), warningAmberColour);
    EXPECT_NE (image.getPixelAt (barX - 6, bottom - 166), warningAmberColour);
    EXPECT_NE (image.getPixelAt (barX + 1, bottom - 157), warningAmberColour);
}
} // namespace
