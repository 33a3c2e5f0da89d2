/*
 * Drives the preset bar inside an on-screen editor through its menu, arrows, hover, file dialogs
 * and message windows, then checks the preset manager, the parameter state and the preset folder
 * afterwards. The helpers find the framework's file dialog and alert windows among the desktop's
 * components by type, and press buttons by their text. Each step pumps the message loop until a
 * condition holds, because menus, dialogs and their results arrive on later messages. Tests that
 * use the framework's file dialog skip themselves where a platform dialog would open instead. The
 * fixture's TearDown closes any menu and waits for the modal count to reach zero, so no test
 * inherits a modal component from the one before.
 */
#include "PresetBarOnScreen.h"
#include "processor/StateProperties.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>

namespace
{
// The tests read this count to tell whether a popup menu or a dialog is open; zero means neither
// is.
int openModals() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

// The file dialog on the desktop, if one is open.
juce::FileChooserDialogBox* openFileDialog()
{
    // Returns the first file dialog in the desktop's component order, so with two open only one is
    // seen.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return dialog;
    return nullptr;
}

// A message or question window that is showing on the desktop, if any.
juce::AlertWindow* showingAlert()
{
    // Unlike openFileDialog, an alert that exists but is not showing is passed over.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isShowing())
            return alert;
    return nullptr;
}

// Presses the button of a window that carries the given text; false when there is none.
bool pressButton (juce::Component& window, const juce::String& text)
{
    // Direct children are tried before any grandchild, and only the first match is clicked.
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
        {
            button->triggerClick();
            return true;
        }

    // Then each child's subtree is searched depth-first, stopping at the first press.
    for (auto* child : window.getChildren())
        if (pressButton (*child, text))
            return true;

    return false;
}

// The browser inside a file dialog.
juce::FileBrowserComponent* browserIn (juce::Component& component)
{
    // The component itself counts, so a browser passed in directly is returned as is.
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&component))
        return browser;
    for (auto* child : component.getChildren())
        if (auto* browser = browserIn (*child))
            return browser;
    return nullptr;
}

class PresetBarWindow : public PresetBarOnScreen
{
protected:
    void TearDown() override
    {
        // A menu left open would stay modal and skew every openModals() check in the next test, so
        // it is dismissed and its closing is waited for before the base fixture tears down.
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (widget_test::pumpUntil ([] { return openModals() == 0; }));
        PresetBarOnScreen::TearDown();
    }

    // Positions in the bar's own coordinates.
    void click (juce::Point<int> p) { widget_test::clickAt (*bar, p); }

    // Succeeds only when the bar has dropped its own menu flag and no modal component remains, so
    // a menu that the bar still believes open fails it.
    bool menuCloses()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        return widget_test::pumpUntil ([this] { return ! bar->isMenuShown() && openModals() == 0; });
    }
};
} // namespace

// The point (120, 18) lies on the name and (18, 18) on the chevron. Each must open exactly one
// menu, and each menu is closed before the next point.
TEST_F (PresetBarWindow, ClickOnTheNameOrTheChevronOpensOneMenu)
{
    for (auto p : { juce::Point<int> (120, 18), juce::Point<int> (18, 18) })
    {
        click (p);
        EXPECT_TRUE (bar->isMenuShown()) << p.x;
        // The wait's result is not asserted: the count check below catches both a menu that never
        // registered (0) and a second menu (2).
        widget_test::pumpUntil ([] { return openModals() > 0; });
        EXPECT_EQ (openModals(), 1) << p.x;
        EXPECT_TRUE (menuCloses()) << p.x;
    }
}

// Starting from the first default preset, one step forward gives names[1]. Two steps back go
// names[1] to names[0] and then wrap round to the last name.
TEST_F (PresetBarWindow, ArrowsStepThroughThePresetsWithoutOpeningTheMenu)
{
    const auto names = PresetManager::getDefaultPresetNames();
    processor->presetManager->loadDefaultPreset (names[0]);

    click ({ 290, 18 }); // next arrow, x 275..322 of the bar
    EXPECT_FALSE (bar->isMenuShown());
    EXPECT_EQ (openModals(), 0);
    EXPECT_EQ (processor->presetManager->getCurrentPreset(), names[1]);
    EXPECT_EQ (bar->getPresetNameLabel().getText(), names[1]);

    click ({ 240, 18 }); // previous arrow, x 227..274
    click ({ 240, 18 });
    EXPECT_FALSE (bar->isMenuShown());
    EXPECT_EQ (processor->presetManager->getCurrentPreset(), names[names.size() - 1]);
}

// Hovering over the name (x 120) or the chevron (x 10) shows the wash and highlights the menu
// button. Hovering over the arrow area (x 250) clears both.
TEST_F (PresetBarWindow, HoverWashFollowsThePointer)
{
    widget_test::moveMouseTo (*bar, { 120, 18 });
    EXPECT_TRUE (bar->isHoverShown());
    EXPECT_TRUE (bar->getMenuButton().forceHighlight);

    widget_test::moveMouseTo (*bar, { 250, 18 });
    EXPECT_FALSE (bar->isHoverShown());
    EXPECT_FALSE (bar->getMenuButton().forceHighlight);

    widget_test::moveMouseTo (*bar, { 10, 18 });
    EXPECT_TRUE (bar->isHoverShown());
}

// triggerClick bypasses mouse handling, so this proves the menu opens from the button's click path
// alone.
TEST_F (PresetBarWindow, ChevronWorksAsAButtonWithoutAMouse)
{
    bar->getMenuButton().triggerClick();
    ASSERT_TRUE (widget_test::pumpUntil ([this] { return bar->isMenuShown(); }));
    EXPECT_EQ (openModals(), 1);
    EXPECT_TRUE (menuCloses());
}

// Destroying the bar while its menu is open must leave no modal component behind.
TEST_F (PresetBarWindow, ClosingTheEditorWithTheMenuOpenIsClean)
{
    click ({ 120, 18 });
    ASSERT_TRUE (bar->isMenuShown());

    bar.reset();
    EXPECT_TRUE (widget_test::pumpUntil ([] { return openModals() == 0; }));
}

TEST_F (PresetBarWindow, SaveDialogSavesUnderTheTypedNameInThePresetFolder)
{
    // The test works the framework's own dialog box by hand, which is only on screen when no
    // platform dialog is used.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native dialog would need a person";

    // The framework's dialog returns the name as typed; a name without the extension gets it.
    const struct { const char* typed; const char* savedFile; const char* name; } cases[] = {
        { "Night.Mix.tprst", "Night.Mix.tprst", "Night.Mix" },
        { "Morning Show", "Morning Show.tprst", "Morning Show" },
        { "v1.2", "v1.2.tprst", "v1.2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Setting the current preset to "Morning" makes the dialog propose that name, which the
        // check on the selected file confirms.
        processor->parameters.state.setProperty (StateProperties::currentPreset, "Morning", nullptr);
        bar->showSavePresetDialog();

        juce::FileBrowserComponent* browser = nullptr;
        juce::FileChooserDialogBox* dialog = nullptr;
        // The predicate stores what it finds, so dialog is set once the wait succeeds.
        ASSERT_TRUE (widget_test::pumpUntil ([&] { return (dialog = openFileDialog()) != nullptr; }));

        EXPECT_EQ (dialog->getName(), "Enter Preset Name");
        // Unlike browserIn, this walks the whole tree and keeps the last browser found.
        std::function<void (juce::Component&)> find = [&] (juce::Component& component)
        {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&component))
                browser = b;
            for (auto* child : component.getChildren())
                find (*child);
        };
        find (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), presetsDirectory) << "the dialog starts in the preset folder";
        EXPECT_EQ (browser->getSelectedFile (0), presetsDirectory.getChildFile ("Morning"));

        browser->setFileName (c.typed);
        // Result code 1 accepts the dialog as if confirmed, so the bar's save path runs on the
        // typed name.
        dialog->exitModalState (1);

        const auto saved = presetsDirectory.getChildFile (c.savedFile);
        ASSERT_TRUE (widget_test::pumpUntil ([&] { return saved.existsAsFile(); }));
        // Only for names typed without the extension, such as "Morning Show": no file may exist
        // under the bare name.
        if (juce::String (c.typed) != c.savedFile)
        {
            EXPECT_FALSE (presetsDirectory.getChildFile (c.typed).exists()) << "no file without the extension";
        }
        EXPECT_EQ (processor->presetManager->getCurrentPreset(), juce::String (c.name));
        EXPECT_EQ (bar->getPresetNameLabel().getText(), juce::String (c.name));
        EXPECT_TRUE (PresetManager::getUserPresetNames().contains (c.name));
        // Waiting for the dialog to go keeps the next case from finding this one.
        ASSERT_TRUE (widget_test::pumpUntil ([] { return openFileDialog() == nullptr; }));
    }
}

TEST_F (PresetBarWindow, CancelledLoadDialogChangesNothing)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native dialog would need a person";

    // The name is captured before the dialog opens; a cancelled dialog must leave it as it was.
    const auto before = processor->presetManager->getCurrentPreset();
    bar->showLoadPresetDialog();

    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (widget_test::pumpUntil ([&] { return (dialog = openFileDialog()) != nullptr; }));
    EXPECT_EQ (dialog->getName(), "Choose an existing TarsineR7s preset");

    // Result code 0 cancels the dialog.
    dialog->exitModalState (0);
    EXPECT_TRUE (widget_test::pumpUntil ([] { return openFileDialog() == nullptr; }));
    // The dialog's result is handled on a posted message, so the name is compared only after all
    // posted messages have run.
    ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan()); // the dialog's result has been handled
    EXPECT_EQ (processor->presetManager->getCurrentPreset(), before);
}

TEST_F (PresetBarWindow, DestroyingTheBarClosesItsOpenDialog)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native dialog would need a person";

    bar->showSavePresetDialog();
    ASSERT_TRUE (widget_test::pumpUntil ([] { return openFileDialog() != nullptr; }));
    bar.reset();

    EXPECT_TRUE (widget_test::pumpUntil ([] { return openFileDialog() == nullptr; }));
    // No .tprst file may appear after the bar is destroyed with its save dialog open.
    EXPECT_TRUE (presetsDirectory.findChildFiles (juce::File::findFiles, false, "*.tprst").isEmpty());
}

namespace
{
// A folder that not even root can write into: the immutable flag holds against every user,
// where permission bits do not stop root. Restores the folder on destruction.
class ImmutableFolder
{
public:
    // Locks on construction and unlocks on destruction, so the folder is writable again before
    // later code deletes it.
    explicit ImmutableFolder (const juce::File& folderToLock) : folder (folderToLock) { set (true); }
    ~ImmutableFolder() { set (false); }

    bool isLocked() const noexcept { return locked; }

private:
    void set (bool shouldLock)
    {
        // If the folder cannot be opened, nothing changes and locked stays false.
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;

        int flags = 0;
        // The current flags are read first so that only the immutable bit is set or cleared. Where
        // the file system does not support these flags, the read fails and locked stays false.
        if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags = shouldLock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            // locked becomes true only when the lock itself succeeded; a successful unlock leaves
            // it false.
            locked = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0 && shouldLock;
        }
        ::close (fd);
    }

    juce::File folder;
    bool locked = false;
};

// Every file and folder below a folder (or the one file at its path), with its text.
std::map<juce::String, juce::String> filesBelow (const juce::File& root)
{
    // Keyed by full path, so comparing two snapshots shows added, removed or changed files.
    // Folders map to a fixed marker rather than to content.
    std::map<juce::String, juce::String> found;
    if (root.existsAsFile())
        found[root.getFullPathName()] = root.loadFileAsString();
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
        found[f.getFullPathName()] = f.existsAsFile() ? f.loadFileAsString() : juce::String ("<folder>");
    return found;
}

// breakTheFolder returns a lock that must live until the checks are done, or nullptr when there is
// nothing to undo.
struct BrokenFolderCase
{
    const char* what;
    const char* expectedReason;
    std::function<std::unique_ptr<ImmutableFolder>()> breakTheFolder;
};

const BrokenFolderCase brokenFolderCases[] = {
    { "a read-only preset folder", "Operation not permitted",
      [] { return std::make_unique<ImmutableFolder> (presetsDirectory); } },
    { "a preset folder that is a file", "is not a folder",
      []
      {
          // Replaces the preset folder with a plain file of the same path.
          presetsDirectory.deleteRecursively();
          presetsDirectory.replaceWithText ("not a folder");
          return std::unique_ptr<ImmutableFolder>();
      } },
};
} // namespace

TEST_F (PresetBarWindow, AFailedSaveOrImportIsShownAndChangesNothingElse)
{
    // "Import Me" is exported outside the preset folder so that importing it has to copy it in.
    // Loading a factory preset afterwards makes the current preset a default one.
    const auto outside = widget_test::sandboxHome().getChildFile ("Elsewhere/Import Me.tprst");
    outside.getParentDirectory().createDirectory();
    processor->presetManager->savePreset ("Import Me", outside);
    processor->presetManager->loadDefaultPreset ("Heavy_-10LUFS");

    enum Action { save, import };

    // Two actions over two broken folders give four runs, and each run rebuilds the folder first.
    for (const auto action : { save, import })
    {
        for (const auto& c : brokenFolderCases)
        {
            const auto actionName = juce::String (action == save ? "save" : "import");
            SCOPED_TRACE (actionName + " into " + c.what);
            // A fresh folder holding Kept.tprst gives the snapshot content that any unwanted write
            // or deletion would change.
            presetsDirectory.deleteRecursively();
            presetsDirectory.createDirectory();
            ASSERT_TRUE (presetsDirectory.getChildFile ("Kept.tprst").replaceWithText ("<kept/>"));

            // The lock lives until the end of the iteration; its destructor unlocks the folder
            // before the next run deletes it.
            const auto lock = c.breakTheFolder();
            // GTEST_SKIP here ends the whole test, including the runs not yet made.
            if (lock != nullptr && ! lock->isLocked())
                GTEST_SKIP() << "this file system cannot make a folder read-only for root";

            // The snapshot is taken after the folder is broken, so in the file case it records
            // that file itself.
            const auto filesBefore = filesBelow (presetsDirectory);
            const auto nameBefore = processor->presetManager->getCurrentPreset();

            juce::String expectedFile;
            if (action == save)
            {
                // The chosen file has no extension, so the message is expected to name the file
                // with .tprst added.
                bar->saveToChosenFile (presetsDirectory.getChildFile ("Morning Show"));
                expectedFile = "Morning Show.tprst";
            }
            else
            {
                processor->presetManager->loadPresetFile (outside);
                expectedFile = "Import Me.tprst";
            }

            EXPECT_EQ (filesBelow (presetsDirectory), filesBefore);
            // Only a failed save is required to keep the default preset current. For an import,
            // only the label's agreement with the manager is checked.
            if (action == save)
            {
                EXPECT_EQ (processor->presetManager->getCurrentPreset(), nameBefore);
                EXPECT_TRUE (processor->presetManager->isCurrentPresetDefault());
            }
            EXPECT_EQ (bar->getPresetNameLabel().getText(), processor->presetManager->getCurrentPreset());

            auto* message = bar->getMessageWindow();
            ASSERT_NE (message, nullptr);
            // The second argument stretches the wait for the message window to 10000.
            ASSERT_TRUE (widget_test::pumpUntil ([&] { return message->isShowing(); }, 10000));
            EXPECT_FALSE (message->isCurrentlyModal()) << "the message must not block the editor or the host";
            EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
            EXPECT_TRUE (message->getDescription().contains (expectedFile)) << message->getDescription();
            EXPECT_TRUE (message->getDescription().contains (c.expectedReason)) << message->getDescription();
            // &c - brokenFolderCases is the case's index, 0 or 1, which keeps the screenshot names
            // apart.
            widget_test::saveScreenshot (*message, "preset-message-" + actionName + "-" + juce::String (&c - brokenFolderCases), 1);

            // Its button closes it.
            ASSERT_EQ (message->getNumButtons(), 1);
            // Clicks every text button, which is exactly one after the count check above.
            for (auto* child : message->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    button->triggerClick();
            EXPECT_TRUE (widget_test::pumpUntil ([&] { return ! message->isShowing(); }, 10000));
        }
    }

    // Removes the folder, or the file left in its place, so later tests start without it.
    presetsDirectory.deleteRecursively();
}

TEST_F (PresetBarWindow, AFileThatDoesNotLoadIsShownWithItsNameAndTheReasonAndChangesNothing)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native dialog would need a person";

    auto& manager = *processor->presetManager;
    const auto alpha = presetsDirectory.getChildFile ("Alpha.tprst");
    const auto broken = presetsDirectory.getChildFile ("Broken.tprst");

    // Builds a fresh menu each time and searches its submenus too. It runs the first entry that
    // has this text and an action, and reports a failure when none matches.
    auto runMenuEntry = [this] (const juce::String& text)
    {
        juce::PopupMenu menu = bar->buildPresetMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().action != nullptr)
                return it.getItem().action();
        ADD_FAILURE() << "no menu entry " << text;
    };

    const struct
    {
        const char* road;
        const char* fileName;
        const char* reason;
        std::function<void()> load;
    } cases[] = {
        { "the load dialog", "Broken.tprst", "does not hold a complete preset",
          [&]
          {
              bar->showLoadPresetDialog();
              juce::FileChooserDialogBox* dialog = nullptr;
              ASSERT_TRUE (widget_test::pumpUntil ([&] { return (dialog = openFileDialog()) != nullptr; }));
              auto* browser = browserIn (*dialog);
              ASSERT_NE (browser, nullptr);
              // The full path is typed so that the file is found wherever the dialog happens to be
              // browsing.
              browser->setFileName (broken.getFullPathName());
              dialog->exitModalState (1);
          } },
        { "a user preset in the menu", "Broken.tprst", "does not hold a complete preset", [&] { runMenuEntry ("Broken"); } },
        { "a reload of a file emptied since", "Alpha.tprst", "the file is empty",
          [&]
          {
              // Empties the current preset's file, then reloads it through the menu.
              ASSERT_TRUE (alpha.replaceWithText (""));
              runMenuEntry ("Reload current preset from disk");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.road);
        // Saving "Alpha" again makes it current and restores its file after the reload case
        // emptied it. The state is captured only after this, so any change made by the failed load
        // shows up.
        processor->presetManager->savePreset ("Alpha", alpha);
        ASSERT_TRUE (broken.replaceWithText ("not a <preset"));
        const auto stateBefore = processor->parameters.copyState().toXmlString();

        c.load();

        ASSERT_TRUE (widget_test::pumpUntil ([this] { return bar->getMessageWindow() != nullptr; }));
        auto* message = bar->getMessageWindow();
        ASSERT_TRUE (widget_test::pumpUntil ([&] { return message->isShowing(); }));
        EXPECT_FALSE (message->isCurrentlyModal()) << "the message must not block the editor or the host";
        EXPECT_TRUE (message->getDescription().contains (c.fileName)) << message->getDescription();
        EXPECT_TRUE (message->getDescription().contains (c.reason)) << message->getDescription();
        // The parameter state must match the XML taken before the load, which proves that no part
        // of the broken file was applied.
        EXPECT_EQ (processor->parameters.copyState().toXmlString(), stateBefore);
        EXPECT_EQ (manager.getCurrentPreset(), "Alpha");
        EXPECT_EQ (bar->getPresetNameLabel().getText(), "Alpha");
        widget_test::saveScreenshot (*message, "preset-message-load-" + juce::String (&c - cases), 1);

        EXPECT_TRUE (pressButton (*message, "OK"));
        EXPECT_TRUE (widget_test::pumpUntil ([&] { return ! message->isShowing(); }));
        // The load dialog must be gone before the next case opens another one.
        ASSERT_TRUE (widget_test::pumpUntil ([] { return openFileDialog() == nullptr; }));
    }

    // Stepping passes the broken file without a message: from "Alpha" the next preset is "Zulu".
    manager.savePreset ("Zulu", presetsDirectory.getChildFile ("Zulu.tprst"));
    manager.savePreset ("Alpha", alpha);
    // The message window from the last case; a failed load met while stepping would replace it or
    // show it again.
    const auto* lastMessage = bar->getMessageWindow();

    click ({ 290, 18 });
    EXPECT_EQ (manager.getCurrentPreset(), "Zulu");
    click ({ 240, 18 });
    EXPECT_EQ (manager.getCurrentPreset(), "Alpha");
    // A message would arrive on a posted message, so those are drained before the window is
    // compared.
    ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
    EXPECT_EQ (bar->getMessageWindow(), lastMessage);
    EXPECT_FALSE (lastMessage->isShowing());
}

TEST_F (PresetBarWindow, ReplacingAPresetOfTheSameNameAsksFirst)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native dialog would need a person";

    auto& manager = *processor->presetManager;
    const auto existing = presetsDirectory.getChildFile ("Morning.tprst");
    // Drive is set to 10 for the stored preset and to 30 for the unsaved edit, which tells the two
    // apart in the file.
    auto* drive = processor->parameters.getParameter ("Drive");

    // The framework's dialog asks about the name as typed; a name typed without the extension,
    // or with it in another case, names a file that the dialog never sees, so the bar asks about
    // that one itself.
    const struct
    {
        const char* typed;
        bool replace;
    } cases[] = {
        { "Morning.tprst", false },
        { "Morning.tprst", true },
        { "Morning", false },
        { "Morning", true },
        { "Morning.TPRST", false },
        { "Morning.TPRST", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.replace ? ", replace" : ", keep"));
        drive->setValueNotifyingHost (drive->convertTo0to1 (10.0f));
        // Rewrites Morning.tprst with Drive at 10, and its text is kept to prove that a cancelled
        // replace writes nothing.
        manager.savePreset ("Morning", existing);
        const auto kept = existing.loadFileAsString();
        manager.loadDefaultPreset ("Heavy_-10LUFS");
        // The current preset is named "Morning" while the loaded parameters are a factory preset's
        // with Drive raised to 30.
        processor->parameters.state.setProperty (StateProperties::currentPreset, "Morning", nullptr);
        drive->setValueNotifyingHost (drive->convertTo0to1 (30.0f));

        bar->showSavePresetDialog();
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE (widget_test::pumpUntil ([&] { return (dialog = openFileDialog()) != nullptr; }));
        auto* browser = browserIn (*dialog);
        ASSERT_NE (browser, nullptr);
        browser->setFileName (c.typed);
        // The Save button is pressed instead of ending the modal state, so the dialog's own
        // overwrite check runs as it would for a user.
        ASSERT_TRUE (pressButton (*dialog, "Save"));

        juce::AlertWindow* question = nullptr;
        ASSERT_TRUE (widget_test::pumpUntil ([&] { return (question = showingAlert()) != nullptr; }))
            << "the save went ahead without asking";
        EXPECT_TRUE (question->getDescription().contains ("Morning.tprst")) << question->getDescription();
        EXPECT_EQ (existing.loadFileAsString(), kept) << "nothing is written before the answer";
        widget_test::saveScreenshot (*question, "preset-question-" + juce::String (c.typed), 1);

        if (c.replace)
        {
            // Accepts either button text for the confirming answer.
            ASSERT_TRUE (pressButton (*question, "Overwrite") || pressButton (*question, "Replace"));
            ASSERT_TRUE (widget_test::pumpUntil ([&] { return existing.loadFileAsString() != kept; }));
            EXPECT_TRUE (existing.loadFileAsString().contains ("<PARAM id=\"Drive\" value=\"30.0\"/>")) << existing.loadFileAsString();
            EXPECT_EQ (manager.getCurrentPreset(), "Morning");
            EXPECT_FALSE (manager.isCurrentPresetDefault());
            EXPECT_EQ (bar->getPresetNameLabel().getText(), "Morning");

            // The listed preset, a step to it and a reload all find the file just written.
            EXPECT_EQ (processor->parameters.state.getProperty (StateProperties::currentPresetDirectory).toString(),
                       existing.getFullPathName());
            EXPECT_EQ (PresetManager::getUserPresetNames().joinIntoString ("|"), "Morning");
            // Each load starts from Drive at 0, so reading 30 afterwards can only come from the
            // file that was just written.
            for (const auto& [how, load] : { std::pair<const char*, std::function<void()>> { "next", [&] { manager.loadNextPreset(); } },
                                             { "reload", [&] { manager.reloadCurrentPreset(); } } })
            {
                drive->setValueNotifyingHost (drive->convertTo0to1 (0.0f));
                load();
                EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValue()), 30.0f) << how;
            }
        }
        else
        {
            // Cancelling must leave the file, the default state and the label as they were before
            // the dialog opened.
            ASSERT_TRUE (pressButton (*question, "Cancel"));
            ASSERT_TRUE (widget_test::pumpUntil ([] { return showingAlert() == nullptr; }));
            // The framework's dialog stays open for another name; close it.
            if (auto* stillOpen = openFileDialog())
                stillOpen->exitModalState (0);
            ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
            EXPECT_EQ (existing.loadFileAsString(), kept);
            EXPECT_TRUE (manager.isCurrentPresetDefault());
            EXPECT_EQ (bar->getPresetNameLabel().getText(), "Heavy_-10LUFS");
        }

        ASSERT_TRUE (widget_test::pumpUntil ([] { return openFileDialog() == nullptr && showingAlert() == nullptr; }));
        // Exactly one file remains, so no copy was written under "Morning" or "Morning.TPRST".
        EXPECT_EQ (presetsDirectory.findChildFiles (juce::File::findFiles, false).size(), 1);
    }
}
