/*
 * Saves three PNG snapshots of the editor into the build tree: the default view, the view bypassed
 * on tab 1, and the view resized to 750 × 532. The test fails only if a file cannot be opened or
 * the image cannot be written.
 */
#include "EditorTestSupport.h"

using namespace editor_test;

// Leaves pictures of the editor in the build tree, for a person to look at.
TEST_F (EditorFixture, savesScreenshotsOfTheEditor)
{
    auto save = [] (juce::Component& component, const juce::String& name)
    {
        const auto file = juce::File (TARSINE_EDITOR_SCREENSHOT_DIR).getChildFile (name);
        // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted
        // first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshotOf (component), stream));
    };

    openEditor();
    save (*editor, "editor.png");

    // dontSendNotification changes only the button face; no click listener runs.
    gui().bypassButton.setToggleState (true, juce::dontSendNotification);
    gui().tabs->setCurrentTabIndex (1);
    save (*editor, "editor-bypassed-loudness-tab.png");

    editor->setSize (750, 532);
    save (*editor, "editor-small.png");
}
