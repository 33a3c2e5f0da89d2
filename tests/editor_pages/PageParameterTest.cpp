/*
 * Checks that the processing and loudness pages react to parameter changes made on another thread
 * only on their next timer tick, folding several changes into one update and one repaint. The
 * tests also check that each page's buttons and knobs write back to their parameters, and that
 * destroyed pages stop listening. Each test gets a fresh plug-in from PluginFixture. The pages are
 * driven by calling timerCallback directly, so ticks happen exactly where the tests put them.
 * Changes that travel the other way, from a parameter to a button or knob, are awaited by pumping
 * the message loop.
 */
#include <gtest/gtest.h>
#include "PluginFixture.h"
#include "editor/pages/LoudnessTab.h"
#include "editor/pages/ProcessingTab.h"

namespace
{
// Gives every test its own processor, so parameter values and pending updates never carry over
// from one test to the next.
struct PageParameters : public ::testing::Test
{
    PluginFixture plugin;
};

TEST_F (PageParameters, GateToZeroFromAnotherThreadRepaintsTheFourBandMetersOnTheNextTick)
{
    ProcessingTab page (*plugin.processor);
    page.setSize (990, 608);
    // Recorders go on all five gain-reduction meters, so the test can show that the fifth (index
    // 4, LIM) is left alone.
    std::vector<RepaintRecorder*> recorders;
    for (int i = 0; i < 5; ++i)
        recorders.push_back (&RepaintRecorder::attachTo (page.getGRMeter (i)));

    plugin.setFromAnotherThread ("Gate to Zero", { 0.0f });
    for (auto* r : recorders)
        EXPECT_EQ (r->count, 0); // the notification itself touches no component

    // One tick applies the pending gate change, and it must repaint each of the four band meters
    // exactly once.
    page.timerCallback();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (recorders[(size_t) i]->count, 1) << "band meter " << i;
    EXPECT_EQ (recorders[4]->count, 0) << "LIM";

    // A second tick with no new change must not repaint again, which shows the pending flag is
    // cleared when it is read.
    page.timerCallback();
    EXPECT_EQ (recorders[0]->count, 1); // consumed once
}

TEST_F (PageParameters, TwoTargetChangesBetweenTicksMoveTheMultiMeterOnceToTheSecond)
{
    ProcessingTab page (*plugin.processor);
    page.setSize (990, 608);
    auto& recorder = RepaintRecorder::attachTo (page.getMultiMeter());

    // Both values arrive before any tick, so until the page polls, the meter keeps the default
    // target of -16.
    plugin.setFromAnotherThread ("LUFS Target", { -20.0f, -23.0f });
    EXPECT_EQ (page.getMultiMeter().getTarget(), -16.0f);
    EXPECT_EQ (recorder.count, 0);

    // Only the last value, -23, is applied. The expected minimum of -27 is four below it, and the
    // two changes together cause a single repaint.
    page.timerCallback();
    EXPECT_EQ (page.getMultiMeter().getTarget(), -23.0f);
    EXPECT_EQ (page.getMultiMeter().getMinLufs(), -27.0f);
    EXPECT_EQ (recorder.count, 1);

    page.timerCallback();
    EXPECT_EQ (recorder.count, 1);
}

TEST_F (PageParameters, OtherParametersLeaveTheProcessingPageAlone)
{
    ProcessingTab page (*plugin.processor);
    page.setSize (990, 608);
    auto& recorder = RepaintRecorder::attachTo (page.getMultiMeter());
    // Calls the listener directly with IDs the page does not handle, so no thread or host
    // notification is involved.
    page.parameterChanged ("LUFS Drive", 3.0f);
    page.parameterChanged ("Drive", 3.0f);
    page.timerCallback();
    EXPECT_EQ (recorder.count, 0);
    EXPECT_EQ (page.getMultiMeter().getTarget(), -16.0f);
}

TEST_F (PageParameters, ATargetChangeReachesAllThreeLoudnessMetersWithinOneTick)
{
    LoudnessTab page (*plugin.processor);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (page.getLoudnessMeter (i).getTarget(), -16.0f);

    // Fill the held values and the over-target counts first.
    plugin.processor->engine.state.momentaryLoudness.store (-5.0);
    plugin.processor->engine.state.shortTermLoudness.store (-5.0);
    plugin.processor->engine.state.integratedLoudness.store (-5.0);
    for (int i = 0; i < 3; ++i)
        page.getLoudnessMeter (i).timerCallback (0);

    // One page tick must pass the last target to every meter and its readout, drop the held value
    // back to -41 and zero the bar and readout counts.
    plugin.setFromAnotherThread ("LUFS Target", { -20.0f, -23.0f });
    page.timerCallback();
    for (int i = 0; i < 3; ++i)
    {
        auto& meter = page.getLoudnessMeter (i);
        EXPECT_EQ (meter.getTarget(), -23.0f) << i;
        EXPECT_EQ (meter.getReadout().target, -23.0f) << i;
        EXPECT_EQ (meter.getHeld(), -41.0f) << i;
        EXPECT_EQ (meter.getBar().count, 0) << i;
        EXPECT_EQ (meter.getReadout().count, 0) << i;
    }
}

TEST_F (PageParameters, TheLoudnessPageStartsFromTheStoredTarget)
{
    // The target is set before the page exists, so the -14 can only come from the value the page
    // reads when it is built.
    plugin.set ("LUFS Target", -14.0f);
    LoudnessTab page (*plugin.processor);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (page.getLoudnessMeter (i).getTarget(), -14.0f);
}

TEST_F (PageParameters, ResetEmptiesTheHeldValuesEveryTimeAndPostsOneProcessorReset)
{
    LoudnessTab page (*plugin.processor);
    float momentary = -12.0f;
    plugin.processor->engine.state.momentaryLoudness.store (momentary);

    // The loop clicks twice. It refills the held value before each click, so every click is shown
    // to clear the meters again rather than only the first.
    for (int click = 0; click < 2; ++click)
    {
        page.getLoudnessMeter (0).timerCallback (0);
        EXPECT_EQ (page.getLoudnessMeter (0).getHeld(), momentary);
        page.getResetButton().onClick();
        // The reset is posted and not run at once, so a request is still pending right after the
        // click.
        EXPECT_TRUE (plugin.processor->isUpdatePending());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (page.getLoudnessMeter (i).getHeld(), -41.0f) << "click " << click << " meter " << i;
    }

    // Both clicks left one request pending; the message loop delivers it once.
    EXPECT_TRUE (message_loop::pumpUntil ([&] { return ! plugin.processor->isUpdatePending(); }));
}

TEST_F (PageParameters, ModeButtonsShowTheirParameters)
{
    LoudnessTab page (*plugin.processor);
    // Each case binds a parameter ID to the page's button for it, so one loop checks both the
    // button-to-parameter path and the parameter-to-button path.
    const struct
    {
        const char* id;
        VornTextButton& button;
    } cases[] = { { "AES Loudness Mode", page.getAesModeButton() }, { "60 second Window", page.getWindowButton() } };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (c.button.getToggleState()) << c.id;
        c.button.setToggleState (true, juce::sendNotificationSync); // what a click does
        // With sendNotificationSync the parameter has already changed by the time setToggleState
        // returns.
        EXPECT_EQ (plugin.value (c.id), 1.0f) << c.id;
        plugin.set (c.id, 0.0f);
        // The change back from the parameter reaches the button through the message loop, so the
        // test waits for it.
        EXPECT_TRUE (message_loop::pumpUntil ([&] { return ! c.button.getToggleState(); })) << c.id;
    }
    EXPECT_EQ (page.getAesModeButton().onWords.joinIntoString (" "), "Bypass");
    EXPECT_EQ (page.getWindowButton().onWords.joinIntoString (" "), "Dynamic");
}

TEST_F (PageParameters, DetailButtonSetsDetailToOneOrZero)
{
    ProcessingTab page (*plugin.processor);
    auto& detail = page.getDetailButton();
    EXPECT_EQ (plugin.value ("Detail"), 33.0f);
    EXPECT_TRUE (detail.getToggleState()); // 33 is at least 0.5

    const float expected[] = { 0.0f, 1.0f, 0.0f };
    for (auto value : expected)
    {
        detail.triggerClick();
        // The parameter changes only after the message loop runs, so each click waits for its
        // value, in the order off (0), on (1), off (0).
        EXPECT_TRUE (message_loop::pumpUntil ([&] { return plugin.value ("Detail") == value; }))
            << "Detail is " << plugin.value ("Detail") << ", expected " << value;
    }
}

// Builds a one-click mouse event at the centre of the component, in its own coordinates. The
// component is both the event component and the originator, and the same time serves for the event
// and the press.
juce::MouseEvent clickOn (juce::Component& component, juce::ModifierKeys mods)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, juce::MouseInputSource::defaultPressure,
             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, centre, now, 1, false };
}

TEST_F (PageParameters, CtrlClickReturnsAKnobToItsDefaultAndAPlainClickDoesNot)
{
    ProcessingTab processing (*plugin.processor);
    LoudnessTab loudness (*plugin.processor);
    processing.setSize (990, 608);
    loudness.setSize (990, 608);
    const struct
    {
        const char* id;
        VornRotarySlider& knob;
        // moved is set first so that a reset to defaultValue can be seen. The two differ in every
        // case.
        float moved, defaultValue;
    } cases[] = {
        { "Drive", processing.getKnob (0), 10.0f, 25.0f },
        { "True Peak dBFS", processing.getKnob (4), -2.5f, -1.0f },
        { "Master Out", loudness.getKnob (3), -6.0f, 0.0f },
    };
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    const auto plain = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    for (const auto& c : cases)
    {
        plugin.set (c.id, c.moved);
        // The attachment moves the knob.
        ASSERT_TRUE (message_loop::pumpUntil ([&] { return c.knob.getValue() == (double) c.moved; })) << c.id;

        // A plain press and release must leave the value where the set put it.
        c.knob.mouseDown (clickOn (c.knob, plain));
        c.knob.mouseUp (clickOn (c.knob, plain));
        EXPECT_EQ (plugin.value (c.id), c.moved) << c.id;

        // The same click with ctrl held must put the parameter back to its default.
        c.knob.mouseDown (clickOn (c.knob, ctrl));
        c.knob.mouseUp (clickOn (c.knob, ctrl));
        EXPECT_EQ (plugin.value (c.id), c.defaultValue) << c.id;
    }
}

TEST_F (PageParameters, PagesForgetTheirListenersWhenDestroyed)
{
    {
        ProcessingTab processing (*plugin.processor);
        LoudnessTab loudness (*plugin.processor);
    }
    // A listener left behind would be called on freed memory here (caught by the sanitiser build).
    plugin.setFromAnotherThread ("LUFS Target", { -20.0f });
    // Two gate values go out on the same thread, so listeners would be called twice if any
    // survived the pages.
    plugin.setFromAnotherThread ("Gate to Zero", { 0.0f, 1.0f });
    SUCCEED();
}
} // namespace
