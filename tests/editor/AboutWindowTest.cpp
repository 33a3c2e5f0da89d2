/*
 * Tests the About window that the title menu opens inside a live editor placed on the desktop.
 * They check that it shows modally, that it opens again after closing and that a second choice
 * replaces the first. They also check that deleting the editor leaves no modal component or pop-up
 * menu behind. Each step runs the message loop through pumpUntil so that posted callbacks run
 * before the assertions. SetUp skips every test without an X display, and TearDown takes the
 * editor off the desktop before the shared fixture deletes it and the processor.
 */
#include "EditorTestSupport.h"

#include "ColourMatch.h"
#include "editor/Palette.h"

using namespace editor_test;

namespace
{
class AboutWindowFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The About window and pop-ups are desktop windows of their own, so without DISPLAY the
        // test is skipped rather than failed.
        if (! hasDisplay())
            GTEST_SKIP() << "the About window needs an X display (run under xvfb-run)";

        openEditor();
        // The editor gets a desktop peer and is made visible, as a host would show it.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        // The closing tests have already reset the editor, so it is taken off the desktop only
        // when it still exists.
        if (editor != nullptr)
            editor->removeFromDesktop();
        EditorFixture::TearDown();
        // Waiting until no modal component is left keeps one test's window or menu from reaching
        // into the next test.
        EXPECT_TRUE (pumpUntil (noModalComponents));
        // Drains callbacks that are already posted, such as a modal dismissal, before the next
        // fixture is built.
        pumpUntilPostedMessagesRan();
    }

    static bool noModalComponents() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }

    // What the user does: pick "About" from the title menu.
    void chooseAbout()
    {
        // With sendNotificationSync the combo box's change handler runs inside this call, but the
        // window only becomes visible and modal once the message loop runs, hence the pump.
        gui().titleMenu.comboBox.setSelectedId (VornTitleMenu::aboutItemId, juce::sendNotificationSync);
        // An ASSERT inside this void helper ends only the helper, so tests that need the window
        // assert aboutIsShowing again.
        ASSERT_TRUE (pumpUntil ([this] { return aboutIsShowing(); }));
    }

    bool aboutIsShowing() const
    {
        auto* window = editor->gui.aboutWindow.get();
        // isCurrentlyModal(false) asks whether the window is modal at any level, not only whether
        // it is the foremost modal component.
        return window != nullptr && window->isVisible() && window->isCurrentlyModal (false);
    }
};
} // namespace

TEST_F (AboutWindowFixture, choosingAboutShowsTheWindowAndClearsTheTitleMenu)
{
    chooseAbout();

    ASSERT_TRUE (aboutIsShowing());
    // After the choice the selection is back at 0, so choosing About again fires a change, and the
    // menu holds one item.
    EXPECT_EQ (gui().titleMenu.comboBox.getSelectedId(), 0);
    EXPECT_EQ (gui().titleMenu.comboBox.getNumItems(), 1);
    EXPECT_EQ (gui().about.label.getText(), "Version " JucePlugin_VersionString " x64");
    EXPECT_EQ (gui().about.getParentComponent(), gui().aboutWindow.get());
}

TEST_F (AboutWindowFixture, closedWithOkItOpensAgainOnTheNextChoice)
{
    chooseAbout();
    ASSERT_TRUE (aboutIsShowing());

    // Ending the modal state with return code 0 stands for pressing OK; the window's modal
    // callback then runs from the message loop.
    gui().aboutWindow->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([this] { return ! gui().aboutWindow->isVisible(); }));

    chooseAbout();
    EXPECT_TRUE (aboutIsShowing());
}

TEST_F (AboutWindowFixture, choosingAboutWhileOneIsOpenReplacesItAndTheNewOneStays)
{
    chooseAbout();
    // The SafePointer turns null once the component is deleted, which shows whether the first
    // window was destroyed.
    juce::Component::SafePointer<juce::Component> first (gui().aboutWindow.get());

    chooseAbout();
    // The replaced window's close notification arrives later, as a posted message; once the
    // messages posted so far have run, it has come and must not have closed its successor.
    ASSERT_TRUE (pumpUntilPostedMessagesRan());

    EXPECT_EQ (first.getComponent(), nullptr) << "the first window was deleted";
    EXPECT_TRUE (aboutIsShowing());
}

TEST_F (AboutWindowFixture, closingTheEditorWithAboutOpenIsClean)
{
    chooseAbout();
    ASSERT_TRUE (aboutIsShowing());

    editor->removeFromDesktop();
    editor.reset();
    // The deleted window's modal callback runs now and must not reach the GUI.
    EXPECT_TRUE (pumpUntil (noModalComponents));
    ASSERT_TRUE (pumpUntilPostedMessagesRan());
}

TEST_F (AboutWindowFixture, aboutTitleIsDrawnInThreePartsWithTheModelInTheAccentColour)
{
    chooseAbout();
    ASSERT_TRUE (aboutIsShowing());
    auto& window = *gui().aboutWindow;

    // A snapshot of the whole window at scale 1, so pixel rows map one to one onto window
    // coordinates.
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    {
        const auto file = juce::File (TARSINE_EDITOR_SCREENSHOT_DIR).getChildFile ("about.png");
        // FileOutputStream appends to an existing file, so the old screenshot is deleted first to
        // leave a single PNG.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
    int accentPixels = 0, whitePixels = 0;

    // Rows 30 to 51 across the full width are scanned, and pixels of either colour are counted.
    for (int y = 30; y < 52; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // The accent is expected as it looks when drawn over the panel grey, so a translucent
            // accent still matches.
            accentPixels += coloursMatch (pixel, panelGreyColour.overlaidWith (accentColour)) ? 1 : 0;
            whitePixels += coloursMatch (pixel, juce::Colours::white) ? 1 : 0;
        }

    // More than ten pixels of each colour shows that both the accent part and a white part of the
    // title are drawn, without pinning glyph positions.
    EXPECT_GT (accentPixels, 10);
    EXPECT_GT (whitePixels, 10);
}

TEST_F (AboutWindowFixture, closingTheEditorWithTheTitleMenuOpenDismissesTheMenu)
{
    // The combo box opens its pop-up from a posted message; the menu window is modal once open.
    gui().titleMenu.comboBox.showPopup();
    // The wait requires both an active pop-up and a registered modal component, so the teardown
    // below really has an open menu to dismiss.
    ASSERT_TRUE (pumpUntil ([this] { return gui().titleMenu.comboBox.isPopupActive() && ! noModalComponents(); }));

    editor->removeFromDesktop();
    editor.reset();
    EXPECT_TRUE (pumpUntil (noModalComponents));
    ASSERT_TRUE (pumpUntilPostedMessagesRan());

    // dismissAllActiveMenus returns true only when some menu was still open.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu outlives its owner";
}
