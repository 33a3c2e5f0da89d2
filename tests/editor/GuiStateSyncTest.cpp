/*
 * Tests that the editor, the processor's flags and the stored state tree stay in step. It covers
 * clicks on the bypass button and on the two level-panel toggles, state blocks applied while the
 * editor is open (on the test thread or on another thread), reopening the editor, and parameter
 * automation while the editor is opened again and again. JUCE's triggerClick posts the click, so
 * each click is followed by pumping the message loop until the toggle has turned. Pixel checks
 * compare snapshots taken before and after a change. The level taps are judged by pushing audio
 * through the processor and reading the peak, not by reading the flag.
 */
#include "EditorTestSupport.h"

#include "ColourMatch.h"
#include "editor/Palette.h"

#include <atomic>
#include <thread>

using namespace editor_test;

namespace
{
// Counts buttonClicked calls, so a test can tell a toggle that changed without the click path
// running.
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

// The click arrives through the message loop; waits until the toggle has turned.
void clickAndWait (juce::Button& button)
{
    // The state before the click is what the wait compares against; ASSERT_TRUE stops the test if
    // pumpUntil reports that the toggle never turned.
    const auto before = button.getToggleState();
    button.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return button.getToggleState() != before; }));
}
} // namespace

TEST_F (EditorFixture, bypassClickSetsFlagAndPropertyAndVeilsOnlyThePageArea)
{
    openEditor();
    auto& g = gui();
    // The unveiled picture is the baseline: every later pixel is checked against it, either
    // unchanged or with the veil colour overlaid.
    const auto before = snapshotOf (g);

    clickAndWait (g.bypassButton);

    EXPECT_TRUE (g.bypassButton.getToggleState());
    EXPECT_TRUE (processor->bypassed.load());
    EXPECT_TRUE (static_cast<bool> (state().getProperty (StateProperties::bypassToggle)));

    const auto after = snapshotOf (g);
    // The page area spans x 5...994 and y 66...673. The points (4, 66), (995, 300) and (5, 674)
    // below each sit one pixel past its left, right and bottom edges.
    const juce::Rectangle<int> veiled (5, 66, 990, 608);

    // Corners and centre of the page area take the veil; the header (bar the bypass button
    // itself, which shows its other face), the edges and the version row do not.
    for (auto point : { veiled.getTopLeft(), veiled.getBottomRight() - juce::Point<int> (1, 1),
                        veiled.getCentre(), juce::Point<int> (veiled.getRight() - 1, veiled.getY()) })
        EXPECT_TRUE (coloursMatch (after.getPixelAt (point.x, point.y),
                                   before.getPixelAt (point.x, point.y).overlaidWith (bypassVeilColour)))
            << point.toString();

    // (2, 2) is the outer corner, (300, 50) is in the header and (500, 700) is in the version row;
    // all must match the unveiled snapshot exactly.
    for (auto point : { juce::Point<int> (2, 2), juce::Point<int> (4, 66), juce::Point<int> (995, 300),
                        juce::Point<int> (5, 674), juce::Point<int> (500, 700), juce::Point<int> (300, 50) })
        EXPECT_EQ (after.getPixelAt (point.x, point.y), before.getPixelAt (point.x, point.y)) << point.toString();

    // A second click must undo all three effects; (500, 300) lies inside the page area, so it
    // shows whether the veil was removed.
    clickAndWait (g.bypassButton);
    EXPECT_FALSE (processor->bypassed.load());
    EXPECT_FALSE (static_cast<bool> (state().getProperty (StateProperties::bypassToggle)));
    EXPECT_EQ (snapshotOf (g).getPixelAt (500, 300), before.getPixelAt (500, 300));
}

TEST_F (EditorFixture, bypassButtonShowsTheStoredStateWhenReopened)
{
    openEditor();
    clickAndWait (gui().bypassButton);
    // Destroying the editor drops the component, so the reopened button can only get its state
    // from the stored tree.
    editor.reset();

    openEditor();
    EXPECT_TRUE (gui().bypassButton.getToggleState());
}

TEST_F (EditorFixture, stateBlockAppliedWhileOpenResyncsBypassLevelsAndTabWithoutAClick)
{
    openEditor();
    ClickCounter counter;
    gui().bypassButton.addListener (&counter);

    // The lambda edits the tree that goes into the block, with three properties changed at once.
    const auto block = editedStateBlock (*processor, [] (juce::ValueTree& s)
    {
        s.setProperty (StateProperties::bypassToggle, true, nullptr);
        s.setProperty (StateProperties::levelsToggleA, true, nullptr);
        s.setProperty (StateProperties::selectedTab, 1, nullptr);
    });
    // The state is replaced while the editor is open, with no button click involved.
    processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // Whatever the exchange posted (a click would come that way) has been delivered.
    ASSERT_TRUE (pumpUntilPostedMessagesRan());

    EXPECT_TRUE (gui().bypassButton.getToggleState());
    // Zero clicks shows that the toggle was set without going through the button's click
    // notification.
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_TRUE (processor->levelsPost.load());
    EXPECT_EQ (gui().tabs->getCurrentTabIndex(), 1);
    EXPECT_TRUE (gui().loudnessTab.isVisible());

    // The tab selection is bound to the new tree: a change writes there.
    gui().tabs->setCurrentTabIndex (2);
    // If the tabs were still bound to the old tree, this property would keep its value of 1.
    EXPECT_EQ (static_cast<int> (state().getProperty (StateProperties::selectedTab)), 2);

    // The counter is a local that dies at the end of the test, while the button belongs to the
    // fixture's editor.
    gui().bypassButton.removeListener (&counter);
}

TEST_F (EditorFixture, stateBlockAppliedOnAnotherThreadReachesTheEditorOnTheMessageThread)
{
    openEditor();
    const auto block = editedStateBlock (*processor, [] (juce::ValueTree& s)
    {
        s.setProperty (StateProperties::bypassToggle, true, nullptr);
        s.setProperty (StateProperties::levelsToggleA, true, nullptr);
    });

    // Records the button's state as seen on the host thread straight after setStateInformation
    // returns there.
    std::atomic<bool> componentTouchedOffMessageThread { false };
    std::thread host ([&]
    {
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // This only reads the component; the assertion below expects it not to have changed yet.
        componentTouchedOffMessageThread = gui().bypassButton.getToggleState();
    });
    host.join();
    EXPECT_FALSE (componentTouchedOffMessageThread.load());

    // The change is expected to arrive only once the message loop runs on this thread.
    EXPECT_TRUE (pumpUntil ([this] { return gui().bypassButton.getToggleState(); }));
    EXPECT_TRUE (processor->levelsPost.load());
}

TEST_F (EditorFixture, aStateBlockAppliedWhileOpenSetsBothPanelsFromTheProcessingPagesChoice)
{
    openEditor();
    auto& processingToggle = gui().processingTab.getLevels().getToggle();
    auto& loudnessToggle = gui().loudnessTab.getLevels().getToggle();
    ASSERT_FALSE (processingToggle.getToggleState());
    ASSERT_FALSE (loudnessToggle.getToggleState());

    // All four stored combinations; in each one, property B and both panels are expected to follow
    // A.
    const struct { bool toggleA, toggleB; } cases[] = { { false, true }, { true, false }, { false, false }, { true, true } };

    for (const auto& c : cases)
    {
        const auto block = editedStateBlock (*processor, [&c] (juce::ValueTree& s)
        {
            s.setProperty (StateProperties::levelsToggleA, c.toggleA, nullptr);
            s.setProperty (StateProperties::levelsToggleB, c.toggleB, nullptr);
        });
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        // Labels any failure with the case that produced it.
        SCOPED_TRACE ("stored A " + juce::String ((int) c.toggleA) + ", B " + juce::String ((int) c.toggleB));
        EXPECT_EQ (processor->levelsPost.load(), c.toggleA);
        EXPECT_EQ (processingToggle.getToggleState(), c.toggleA);
        EXPECT_EQ (loudnessToggle.getToggleState(), c.toggleA);
        // B is rewritten to A's value, not kept at the value stored in the block.
        EXPECT_EQ ((bool) state().getProperty (StateProperties::levelsToggleB), c.toggleA);
    }
}

namespace
{
// What the level taps measure, found by sound rather than by reading the flag: bypassed, the
// output is the input 108 samples late, so a loud step after silence reaches the input tap at
// once and the output tap not yet.
juce::String shownText (const VornTextButton& button)
{
    // Joins the words of whichever face is showing, so that the result can be compared with the
    // "Input" or "Output" that sideTheTapsMeasure returns.
    return (button.getToggleState() ? button.onWords : button.offWords).joinIntoString (" ");
}

// The processor is run bypassed through 75 silent blocks of 64 samples (4800 samples, 100 ms at 48
// kHz), then one block at 0.5 (about -6 dB). Tap 0 is read afterwards. A peak above -12 dB means
// the tap saw the step at once, so it is the input tap. A peak below -90 dB means it still sees
// silence, because the 108-sample delay is longer than the 64-sample block, so it is the output
// tap. Anything in between is reported with its value.
juce::String sideTheTapsMeasure (TarsineR7AudioProcessor& p)
{
    constexpr int blockSize = 64;
    p.prepareToPlay (48000.0, blockSize);
    p.getPeakLevelDb (0); // the first read after prepare lets the taps' rings fill
    p.bypassed = true;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // start runs 0, 64, ..., 4800; 4800 is 75 × 64, so the loud block is the last one and the loop
    // then stops at 4864.
    for (int start = 0; start < 4800 + blockSize; start += blockSize)
    {
        // processBlock works in place, so each block must start cleared or the previous output
        // would be fed back in.
        buffer.clear();
        if (start >= 4800)
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, blockSize);
        p.processBlock (buffer, midi);
    }

    const auto peakDb = p.getPeakLevelDb (0);
    // The bypass flag is restored so that the measurement leaves the processor as it found it.
    p.bypassed = false;
    return peakDb > -12.0f ? "Input" : (peakDb < -90.0f ? "Output" : "unclear (" + juce::String (peakDb) + " dB)");
}
} // namespace

TEST_F (EditorFixture, bothLevelPanelsAlwaysShowWhatTheTapsMeasure)
{
    // Each case stores choices A and B, then clicks the panels in the given order, alternating and
    // repeating, so that both directions of following are exercised.
    enum Panel { processingPanel, loudnessPanel };
    const struct
    {
        bool storedA, storedB;
        std::vector<Panel> clicks;
    } cases[] = {
        { false, true, { loudnessPanel, loudnessPanel, processingPanel, loudnessPanel, processingPanel } },
        { true, false, { processingPanel, loudnessPanel, loudnessPanel, processingPanel, processingPanel } },
        { false, false, { loudnessPanel, processingPanel } },
        { true, true, { processingPanel, loudnessPanel } },
    };

    for (const auto& c : cases)
    {
        // The editor is dropped before its processor is replaced, then the fresh processor gives
        // each case clean state.
        editor.reset();
        processor = makeProcessor();
        // The choices are written before the editor opens, so that opening is what applies them.
        state().setProperty (StateProperties::levelsToggleA, c.storedA, nullptr);
        state().setProperty (StateProperties::levelsToggleB, c.storedB, nullptr);
        openEditor();

        auto& processingToggle = gui().processingTab.getLevels().getToggle();
        auto& loudnessToggle = gui().loudnessTab.getLevels().getToggle();
        auto check = [&] (const juce::String& step)
        {
            SCOPED_TRACE ("stored A " + juce::String ((int) c.storedA) + ", B " + juce::String ((int) c.storedB)
                          + ", " + step);
            // Measures by sound on the processor the open editor is attached to.
            const auto measured = sideTheTapsMeasure (*processor);
            EXPECT_EQ (shownText (processingToggle), measured);
            EXPECT_EQ (shownText (loudnessToggle), measured);
            // The processing page's choice decides on opening, so both properties must carry the flag.
            EXPECT_EQ ((bool) state().getProperty (StateProperties::levelsToggleA), measured == "Output");
            EXPECT_EQ ((bool) state().getProperty (StateProperties::levelsToggleB), measured == "Output");
        };

        check ("on opening");
        // With A and B stored differently, this shows that A decides, not B.
        EXPECT_EQ (shownText (processingToggle), c.storedA ? "Output" : "Input")
            << "the processing page's stored choice decides on opening";

        for (size_t i = 0; i < c.clicks.size(); ++i)
        {
            // The click arrives through the message loop; the other panel must follow at once.
            auto& clicked = c.clicks[i] == processingPanel ? processingToggle : loudnessToggle;
            // Each click is awaited on the panel that was clicked; check then expects the other
            // panel to already match.
            const auto before = clicked.getToggleState();
            clicked.triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return clicked.getToggleState() != before; })) << "click " << i;
            check ("after click " + juce::String ((int) i) + " on the "
                   + (c.clicks[i] == processingPanel ? "processing" : "loudness") + " page's panel");
        }
    }
}

TEST_F (EditorFixture, openingTheEditorAppliesTheStoredLevelMeterChoice)
{
    state().setProperty (StateProperties::levelsToggleA, true, nullptr);
    // The flag must be off before opening, so the flag being on afterwards can only come from
    // openEditor.
    ASSERT_FALSE (processor->levelsPost.load());

    openEditor();
    EXPECT_TRUE (processor->levelsPost.load());
}

TEST_F (EditorFixture, versionTextIsShownBottomLeft)
{
    openEditor();
    // JucePlugin_VersionString is a string literal here, so the three pieces concatenate at
    // compile time.
    EXPECT_EQ (gui().versionText, "Version " JucePlugin_VersionString " x64");

    // Text pixels differ from the plain panel somewhere in the version row, and nowhere right of it.
    const auto image = snapshotOf (gui());
    bool textFound = false;

    // Scans x 30...199 and y 682...707, and stops at the first pixel that differs from the panel
    // grey.
    for (int y = 682; y < 708 && ! textFound; ++y)
        for (int x = 30; x < 200 && ! textFound; ++x)
            textFound = image.getPixelAt (x, y) != panelGreyColour;

    EXPECT_TRUE (textFound);
    // (600, 695) is in the same row but to the right of the text, so it must be plain panel.
    EXPECT_EQ (image.getPixelAt (600, 695), panelGreyColour);
}

TEST_F (EditorFixture, editorSurvivesRepeatedOpeningWhileParametersAreAutomated)
{
    // Shared stop flag for the automation thread; it is atomic because it is read on that thread
    // and written on this one.
    std::atomic<bool> running { true };
    std::thread automation ([&]
    {
        auto& parameters = processor->getParameters();
        float value = 0.0f;

        while (running)
        {
            // Steps all parameters up by 0.05 and wraps to 0 once the value exceeds 0.9.
            value = value > 0.9f ? 0.0f : value + 0.05f;
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (value);
            std::this_thread::yield();
        }
    });

    // Twenty open/close cycles, each of which overlaps with the automation writing parameters.
    for (int i = 0; i < 20; ++i)
    {
        openEditor();
        // The pages have handed the automation's changes to the message thread; let them arrive.
        ASSERT_TRUE (pumpUntilPostedMessagesRan());
        editor.reset();
    }

    // The thread is stopped and joined before the test ends, because it holds the processor by
    // reference.
    running = false;
    automation.join();
    // Passing means only that no crash, hang or failed assertion happened above.
    SUCCEED();
}
