/*
 * Checks the editor's window size, layout and tab pages against the processor's state tree. The
 * window size follows the stored sizeRatio, held between 750 and 1250 wide at a fixed aspect
 * ratio. The GUI component keeps its 1000×710 logical size and is scaled by a transform. Tab
 * selection by index, from stored state or by the Ctrl shortcut is mirrored into the selectedTab
 * property. Parameterised suites run tables of stored ratios and key combinations through shared
 * test bodies.
 */
#include "EditorTestSupport.h"

#include <cmath>
#include <limits>

using namespace editor_test;

namespace
{
// One row: the ratio placed in state and the window width and height it must produce.
struct StoredRatioCase
{
    double storedRatio;
    int width;
    int height;
};

class EditorOpensAtStoredSize : public EditorFixture,
                                public ::testing::WithParamInterface<StoredRatioCase>
{
};
} // namespace

TEST_P (EditorOpensAtStoredSize, windowSizeFollowsTheStoredRatioWithinTheLimits)
{
    // The ratio is written before the editor exists, as restored state would be, so the editor's
    // constructor has to read it.
    state().setProperty (StateProperties::sizeRatio, GetParam().storedRatio, nullptr);
    auto& window = openEditor();

    EXPECT_EQ (window.getWidth(), GetParam().width);
    EXPECT_EQ (window.getHeight(), GetParam().height);
    EXPECT_EQ (gui().getBounds(), juce::Rectangle<int> (0, 0, 1000, 710)) << "the GUI keeps its logical size";
}

INSTANTIATE_TEST_SUITE_P (StoredRatios, EditorOpensAtStoredSize,
                          ::testing::Values (StoredRatioCase { 1.0, 1000, 710 },
                                             StoredRatioCase { 0.75, 750, 532 },
                                             StoredRatioCase { 1.25, 1250, 887 },
                                             // A state block can carry anything: the window stays usable.
                                             StoredRatioCase { 40.0, 1250, 887 },
                                             StoredRatioCase { 0.01, 750, 532 },
                                             StoredRatioCase { -3.0, 750, 532 },
                                             StoredRatioCase { std::numeric_limits<double>::quiet_NaN(), 1000, 710 },
                                             StoredRatioCase { std::numeric_limits<double>::infinity(), 1000, 710 }));

TEST_F (EditorFixture, resizingStoresTheScaleInSinglePrecisionAndScalesTheWholeGui)
{
    auto& window = openEditor();
    window.setSize (800, 568);

    // 800/1000 is stored as a float, so the property holds 0.8f widened to double, and a double
    // 0.8 would not match exactly.
    EXPECT_EQ (static_cast<double> (state().getProperty (StateProperties::sizeRatio)), static_cast<double> (0.8f));
    EXPECT_EQ (gui().getBounds(), juce::Rectangle<int> (0, 0, 1000, 710));
    EXPECT_TRUE (gui().getTransform() == juce::AffineTransform::scale (0.8f));
    // Mapping the GUI's bounds into the window shows that the scaled GUI exactly covers the
    // 800×568 window.
    EXPECT_EQ (window.getLocalArea (&gui(), gui().getLocalBounds()), juce::Rectangle<int> (0, 0, 800, 568));
}

TEST_F (EditorFixture, windowSizeRulesKeepTheAspectRatioBetween750And1250Wide)
{
    auto& window = openEditor();
    auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The tolerance absorbs rounding in the constrainer's stored ratio.
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1000.0 / 710.0, 1.0e-5);
    EXPECT_EQ (constrainer->getMinimumWidth(), 750);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1250);
    EXPECT_TRUE (window.isResizable());
}

TEST_F (EditorFixture, reopeningAtADraggedSizeUsesTheStoredScale)
{
    // A width of 1100 is a ratio of 1.1, and 710 × 1.1 = 781.
    openEditor().setSize (1100, 781);
    // The second editor is built on the same processor, so the size it opens at must come from the
    // processor's state.
    editor.reset();

    auto& window = openEditor();
    EXPECT_EQ (window.getWidth(), 1100);
    EXPECT_EQ (window.getHeight(), 781);
}

TEST_F (EditorFixture, headerAndPageLayoutAtTheLogicalSize)
{
    openEditor();
    auto& g = gui();

    EXPECT_EQ (g.titleMenu.getBounds(), juce::Rectangle<int> (17, 5, 185, 38));
    EXPECT_EQ (g.presetBar.getBounds(), juce::Rectangle<int> (484, 7, 325, 38));
    EXPECT_EQ (g.bypassButton.getBounds(), juce::Rectangle<int> (888, 7, 95, 38));
    // The page area leaves 5 pixels at each side and runs from y 66 to 674.
    EXPECT_EQ (g.getPageArea(), juce::Rectangle<int> (5, 66, 990, 608));

    // The processing page, shown first, fills exactly the page rectangle.
    ASSERT_TRUE (g.processingTab.isShowing() || g.processingTab.isVisible());
    // Mapping through getLocalArea makes the check hold wherever the tab's parent sits inside the
    // GUI.
    EXPECT_EQ (g.getLocalArea (&g.processingTab, g.processingTab.getLocalBounds()),
               juce::Rectangle<int> (5, 66, 990, 608));
}

TEST_F (EditorFixture, tabBarSitsBetweenTheHeaderRowAndThePagesWithoutOverlappingEither)
{
    openEditor();
    auto& g = gui();
    auto& bar = g.tabs->getTabbedButtonBar();
    const auto barArea = g.getLocalArea (&bar, bar.getLocalBounds());

    // The bar ends where the page area begins at y 66 and starts no higher than 45, where the
    // header controls end (7 + 38).
    EXPECT_EQ (barArea.getBottom(), 66);
    EXPECT_GE (barArea.getY(), 45);

    const juce::Component* headerControls[] = { &g.titleMenu, &g.presetBar, &g.bypassButton };

    for (auto* header : headerControls)
        EXPECT_FALSE (barArea.intersects (header->getBounds()));

    // Every tab button is inside the GUI, so each page can be reached with the mouse.
    for (int i = 0; i < bar.getNumTabs(); ++i)
    {
        auto* button = bar.getTabButton (i);
        // A tab button partly outside the GUI's bounds could be cut off, so each button must lie
        // wholly inside with a non-zero width.
        EXPECT_TRUE (g.getLocalBounds().contains (g.getLocalArea (button, button->getLocalBounds())));
        EXPECT_GT (button->getWidth(), 0);
    }
}

TEST_F (EditorFixture, tabsAreTitledAndEveryPageShowsInThePageRectangle)
{
    openEditor();
    auto& g = gui();
    ASSERT_EQ (g.tabs->getNumTabs(), 3);

    const juce::StringArray names { "PROCESSING", "LOUDNESS", "CODEC" };
    const juce::StringArray titles { "Processing Tab", "Loudness Tab", "Codec Tab" };
    juce::Component* pages[] = { &g.processingTab, &g.loudnessTab, &g.codecTab };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (g.tabs->getTabNames()[i], names[i]);
        EXPECT_EQ (g.tabs->getTabbedButtonBar().getTabButton (i)->getTitle(), titles[i]);

        g.tabs->setCurrentTabIndex (i);
        // Selecting a tab by index writes its index into the state at once.
        EXPECT_EQ (static_cast<int> (state().getProperty (StateProperties::selectedTab)), i);

        for (int j = 0; j < 3; ++j)
            EXPECT_EQ (pages[j]->isVisible(), i == j) << "tab " << i << ", page " << j;

        EXPECT_EQ (g.getLocalArea (pages[i], pages[i]->getLocalBounds()), juce::Rectangle<int> (5, 66, 990, 608));
    }
}

TEST_F (EditorFixture, editorOpensOnTheStoredTab)
{
    // Index 2 is the CODEC page, the last of the three.
    state().setProperty (StateProperties::selectedTab, 2, nullptr);
    openEditor();

    EXPECT_EQ (gui().tabs->getCurrentTabIndex(), 2);
    EXPECT_TRUE (gui().codecTab.isVisible());
    EXPECT_FALSE (gui().processingTab.isVisible());
}

namespace
{
// One shortcut row: the page shown before, the Ctrl and digit keys held, whether the call reports
// the key as handled and the page expected after.
struct ShortcutCase
{
    const char* name;
    int initialTab;
    bool ctrl, oneDown, twoDown;
    bool consumed;
    int tabAfter;
};

class TabShortcuts : public EditorFixture, public ::testing::WithParamInterface<ShortcutCase>
{
};

// Counts writes of one property of the state tree.
struct PropertyWriteCounter : juce::ValueTree::Listener
{
    explicit PropertyWriteCounter (juce::Identifier p) : property (p) {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        if (changed == property)
            ++writes;
    }
    juce::Identifier property;
    int writes = 0;
};
} // namespace

TEST_P (TabShortcuts, ctrlWithOneOrTwoHeldSelectsTheFirstOrSecondPage)
{
    const auto& c = GetParam();
    state().setProperty (StateProperties::selectedTab, c.initialTab, nullptr);
    openEditor();

    PropertyWriteCounter counter (StateProperties::selectedTab);
    auto tree = state(); // listeners belong to a tree handle, so keep one
    tree.addListener (&counter);
    // The modifier and key states are passed in directly, so no key event or keyboard focus is
    // needed.
    const bool consumed = gui().selectTabFromShortcut (c.ctrl, c.oneDown, c.twoDown);
    tree.removeListener (&counter);

    EXPECT_EQ (consumed, c.consumed);
    EXPECT_EQ (gui().tabs->getCurrentTabIndex(), c.tabAfter);
    EXPECT_EQ (static_cast<int> (state().getProperty (StateProperties::selectedTab)), c.tabAfter);
    // One write when the page changes and none when the shortcut picks the page already shown, so
    // the property is not rewritten needlessly.
    EXPECT_EQ (counter.writes, c.initialTab == c.tabAfter ? 0 : 1);
}

// Ctrl with 1 picks page 0 and Ctrl with 2 picks page 1, and when both digits are held 1 wins.
// Without Ctrl, or without a digit, the call is not consumed and the page stays. The lambda names
// each case after its name field.
INSTANTIATE_TEST_SUITE_P (Keys, TabShortcuts,
                          ::testing::Values (ShortcutCase { "ctrl1_on_first", 0, true, true, false, true, 0 },
                                             ShortcutCase { "ctrl2_stores_1", 0, true, false, true, true, 1 },
                                             ShortcutCase { "ctrl1_from_codec", 2, true, true, false, true, 0 },
                                             ShortcutCase { "both_held_one_wins", 2, true, true, true, true, 0 },
                                             ShortcutCase { "ctrl_other_key", 0, true, false, false, false, 0 },
                                             ShortcutCase { "two_without_ctrl", 0, false, false, true, false, 0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (EditorFixture, theProcessorMakesThisEditorAtItsLogicalSize)
{
    ASSERT_TRUE (processor->hasEditor());
    // createEditor hands over ownership of a raw pointer, and this unique_ptr deletes the editor
    // at the end of the test body, before TearDown deletes the processor.
    std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditor());

    auto* window = dynamic_cast<TarsineR7AudioProcessorEditor*> (made.get());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 1000);
    EXPECT_EQ (window->getHeight(), 710);
}
