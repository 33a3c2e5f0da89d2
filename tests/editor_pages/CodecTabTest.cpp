/*
 * Tests CodecTab against a PluginFixture processor. Clicking one of four codec buttons sets
 * "CODEC" to that button's index, and a ProcessingTab shows the matching text. Clicking the lit
 * button again notifies exactly once. A change made on another thread waits as a pending refresh
 * until timerCallback runs. The Mono Bass toggle both follows and writes its parameter. A
 * destroyed page keeps no listeners behind.
 */
#include <gtest/gtest.h>
#include "PluginFixture.h"
#include "editor/pages/CodecTab.h"
#include "editor/pages/ProcessingTab.h"

namespace
{
// Counts every value notification of a parameter, whatever the value.
struct NotificationCounter : public juce::AudioProcessorParameter::Listener
{
    // The counter listens for exactly as long as it lives.
    explicit NotificationCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~NotificationCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    // Atomic because notifications may arrive on the thread that setFromAnotherThread uses.
    std::atomic<int> count { 0 };
};

struct CodecPage : public ::testing::Test
{
    // Returns the index of the single lit codec button, or -1 if none is lit, and fails the test
    // if a second one is lit.
    int onButton (CodecTab& page)
    {
        int on = -1;
        for (int i = 0; i < 4; ++i)
            if (page.getCodecButton (i).getToggleState())
            {
                EXPECT_EQ (on, -1) << "two codec buttons on";
                on = i;
            }
        return on;
    }

    PluginFixture plugin;
};

TEST_F (CodecPage, ClickingACodecSetsTheParameterAndTheProcessingPageFollows)
{
    CodecTab codecPage (*plugin.processor);
    ProcessingTab processingPage (*plugin.processor);
    const struct
    {
        int button;
        const char* shown;
    } cases[] = { { 2, "HEAAC" }, { 3, "MP3" }, { 1, "AAC" }, { 0, "CODEC Off" } };

    for (const auto& c : cases)
    {
        codecPage.getCodecButton (c.button).triggerClick();
        // The wait covers both the parameter and the other page's text, because the two may arrive
        // in separate messages.
        message_loop::pumpUntil ([&] { return plugin.value ("CODEC") == (float) c.button
                                              && processingPage.getCodecButton().getButtonText() == c.shown; });
        EXPECT_EQ (plugin.value ("CODEC"), (float) c.button);
        EXPECT_EQ (onButton (codecPage), c.button);
        EXPECT_EQ (processingPage.getCodecButton().getButtonText(), c.shown);
    }
}

TEST_F (CodecPage, ClickingTheButtonThatIsOnKeepsItOnAndSetsTheSameValueAgain)
{
    plugin.set ("CODEC", 1.0f);
    CodecTab page (*plugin.processor);
    NotificationCounter counter (plugin.parameter ("CODEC"));

    page.getCodecButton (1).triggerClick();
    message_loop::pumpUntil ([&] { return counter.count > 0; });
    // After the first notification, any further posted messages run too, so a second write would
    // be counted.
    ASSERT_TRUE (message_loop::pumpUntilPostedMessagesRan());
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (plugin.value ("CODEC"), 1.0f);
    EXPECT_EQ (onButton (page), 1);
}

TEST_F (CodecPage, AutomationFromAnotherThreadMovesTheButtonsWithoutAClick)
{
    plugin.set ("CODEC", 3.0f);
    CodecTab page (*plugin.processor);
    EXPECT_EQ (onButton (page), 3);
    NotificationCounter counter (plugin.parameter ("CODEC"));

    plugin.setFromAnotherThread ("CODEC", { 0.0f });
    // Pending but not applied: the other thread only marked the page for a refresh.
    EXPECT_TRUE (page.isRefreshPending());
    EXPECT_EQ (onButton (page), 3); // untouched off the message thread

    // Called directly rather than waiting for the timer; it applies the pending value on this
    // thread.
    page.timerCallback();
    EXPECT_FALSE (page.isRefreshPending());
    EXPECT_EQ (onButton (page), 0);
    // The single notification is the other thread's write; moving the buttons wrote nothing back.
    EXPECT_EQ (counter.count, 1); // no click handler wrote the parameter back
}

TEST_F (CodecPage, MonoBassToggleFollowsAndSetsItsParameter)
{
    plugin.set ("Mono Bass", 1.0f);
    CodecTab page (*plugin.processor);
    EXPECT_TRUE (page.getMonoBassButton().getToggleState());

    page.getMonoBassButton().triggerClick();
    message_loop::pumpUntil ([&] { return plugin.value ("Mono Bass") == 0.0f; });
    EXPECT_EQ (plugin.value ("Mono Bass"), 0.0f);
    EXPECT_FALSE (page.getMonoBassButton().getToggleState());

    plugin.set ("Mono Bass", 1.0f); // a preset load or the host, on the message thread
    // The change is set on the message thread, so the button follows at once without a timer tick.
    EXPECT_TRUE (page.getMonoBassButton().getToggleState());
}

TEST_F (CodecPage, ForgetsItsListenersWhenDestroyed)
{
    {
        CodecTab page (*plugin.processor);
    }
    // Both changes come after the page is gone; if its listeners had stayed registered they would
    // reach a destroyed object.
    plugin.setFromAnotherThread ("CODEC", { 2.0f });
    plugin.set ("Mono Bass", 1.0f);
    SUCCEED();
}
} // namespace
