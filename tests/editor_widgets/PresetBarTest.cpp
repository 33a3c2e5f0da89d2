/*
 * Tests the preset bar against a fresh processor's preset manager and an emptied preset folder,
 * without putting it on screen. It covers the layout of the chevron, name label and two arrows,
 * the menu and hover area, and painting. It also covers the name shown after loads and saves, and
 * the preset menu's structure, ticks and actions. The menu tests flatten the built popup menu into
 * entries with a depth, then cut out one sub-menu's items by the text of its top-level entry. The
 * free tests at the end call the bar's static file and name helpers directly.
 */
#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "presets/PresetManagerComponent.h"
#include "presets/PresetStaticData.h"
#include "processor/StateProperties.h"
#include "processor/TarsineR7AudioProcessor.h"

namespace
{
// One popup menu item as the tests see it: hasAction records only whether a callback is attached,
// and depth is 0 for top-level items and one more per sub-menu level.
struct MenuEntry
{
    juce::String text;
    bool enabled, ticked, separator, hasAction;
    int depth;
};

// The menu flattened in display order, sub-menu items one level deeper.
void flatten (const juce::PopupMenu& menu, int depth, std::vector<MenuEntry>& out)
{
    // The iterator is not recursive here; recursion is done by hand so that each item's depth is
    // known and sub-menu items follow right after their parent.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.text, item.isEnabled, item.isTicked, item.isSeparator, item.action != nullptr, depth });
        if (item.subMenu != nullptr)
            flatten (*item.subMenu, depth + 1, out);
    }
}

// Returns the entries nested at any depth under the top-level item with the given text, stopping
// at the next top-level item. For example, [Default Presets, a, b, User Presets, c] with "User
// Presets" gives [c], and a text that matches nothing gives an empty list.
std::vector<MenuEntry> entriesUnder (const std::vector<MenuEntry>& all, const juce::String& subMenu)
{
    std::vector<MenuEntry> result;
    bool inside = false;
    for (const auto& e : all)
    {
        if (e.depth == 0)
            inside = e.text == subMenu;
        else if (inside)
            result.push_back (e);
    }
    return result;
}

// Each test gets a fresh processor, a fresh bar and an emptied preset folder; the folder is
// removed again afterwards so files do not leak into later tests.
class PresetBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleted first in case an earlier run left files behind, so user-preset listings start
        // empty.
        presetsDirectory.deleteRecursively();
        presetsDirectory.createDirectory();
        bar = std::make_unique<PresetManagerComponent> (*processor->presetManager);
        bar->setSize (325, 38);
    }

    void TearDown() override
    {
        bar.reset();
        presetsDirectory.deleteRecursively();
    }

    // Writes the two state properties directly, without going through the preset manager, so the
    // menu's ticks can be checked for any name and kind, including names with no file.
    void setCurrent (const juce::String& name, bool isDefault)
    {
        processor->parameters.state.setProperty (StateProperties::currentPreset, name, nullptr);
        processor->parameters.state.setProperty (StateProperties::isDefaultPreset, isDefault, nullptr);
    }

    std::vector<MenuEntry> menuEntries()
    {
        std::vector<MenuEntry> entries;
        flatten (bar->buildPresetMenu(), 0, entries);
        return entries;
    }

    // Collects the texts of the ticked entries in menu order; an empty vector means nothing was
    // ticked.
    static std::vector<juce::String> ticked (const std::vector<MenuEntry>& entries)
    {
        std::vector<juce::String> names;
        for (const auto& e : entries)
            if (e.ticked)
                names.push_back (e.text);
        return names;
    }

    std::unique_ptr<TarsineR7AudioProcessor> processor = widget_test::makeProcessor();
    std::unique_ptr<PresetManagerComponent> bar;
};
} // namespace

// The children sit edge to edge inside a 1 px border: 1 + 37 = 38, 38 + 189 = 227 and 227 + 48 =
// 275, and each is 38 - 2 = 36 high.
TEST_F (PresetBar, LayoutAt325By38)
{
    EXPECT_EQ (bar->getMenuButton().getBounds(), juce::Rectangle<int> (1, 1, 37, 36));
    EXPECT_EQ (bar->getPresetNameLabel().getBounds(), juce::Rectangle<int> (38, 1, 189, 36));
    EXPECT_EQ (bar->getPreviousButton().getBounds(), juce::Rectangle<int> (227, 1, 48, 36));
    EXPECT_EQ (bar->getNextButton().getBounds(), juce::Rectangle<int> (275, 1, 48, 36));
}

TEST_F (PresetBar, LayoutShrinksWithoutNegativeSizes)
{
    // At 1 × 1 every width is 0 and the height is max(0, 1 - 2) = 0, so no size goes negative; the
    // next button is only checked not to be negative.
    const struct { int w, h; int chevron, name, arrow; } cases[] = {
        { 100, 20, 37, 31, 14 },
        { 20, 10, 12, 0, 2 },
        { 1, 1, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        bar->setSize (c.w, c.h);
        EXPECT_EQ (bar->getMenuButton().getWidth(), c.chevron) << c.w;
        EXPECT_EQ (bar->getPresetNameLabel().getWidth(), c.name) << c.w;
        EXPECT_EQ (bar->getPreviousButton().getWidth(), c.arrow) << c.w;
        EXPECT_GE (bar->getNextButton().getWidth(), 0);
        EXPECT_EQ (bar->getMenuButton().getHeight(), juce::jmax (0, c.h - 2));
    }
}

TEST_F (PresetBar, MenuAreaCoversTheChevronAndTheNameOnly)
{
    // The area is x 1 to 226 and y 1 to 36 inclusive, the union of the chevron and name bounds.
    // Points at x 0, y 0 or y 37 are on the border, and x 227 is the previous arrow.
    const struct { int x, y; bool inside; } cases[] = {
        { 1, 1, true }, { 37, 18, true }, { 38, 18, true }, { 226, 36, true },
        { 0, 18, false }, { 227, 18, false }, { 300, 18, false }, { 100, 0, false }, { 100, 37, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bar->isInMenuArea ({ c.x, c.y }), c.inside) << c.x << "," << c.y;
}

TEST_F (PresetBar, HoverFollowsThePointerOverTheChildren)
{
    auto& name = bar->getPresetNameLabel();
    auto& chevron = bar->getMenuButton();
    auto& next = bar->getNextButton();

    // Events come from the child under the pointer, in that child's coordinates.
    bar->mouseEnter (widget_test::mouseEventAt (name, { 10.0f, 10.0f }));
    EXPECT_TRUE (bar->isHoverShown());
    // The chevron is highlighted together with the hover wash while the pointer is over the name.
    EXPECT_TRUE (chevron.forceHighlight);

    // Leaving the name and entering the next arrow turns the hover off, because the arrow lies
    // outside the menu area.
    bar->mouseExit (widget_test::mouseEventAt (name, { 188.0f, 10.0f }));
    bar->mouseEnter (widget_test::mouseEventAt (next, { 5.0f, 10.0f }));
    EXPECT_FALSE (bar->isHoverShown()) << "an arrow is outside the menu area";
    EXPECT_FALSE (chevron.forceHighlight);

    bar->mouseEnter (widget_test::mouseEventAt (chevron, { 5.0f, 10.0f }));
    EXPECT_TRUE (bar->isHoverShown());
    bar->mouseExit (widget_test::mouseEventAt (chevron, { 5.0f, 10.0f }));
    EXPECT_FALSE (bar->isHoverShown());
    EXPECT_FALSE (chevron.forceHighlight);
}

TEST_F (PresetBar, PaintsTheBoxAndTheHoverWashInsideTheBorder)
{
    // Paint the bar alone: its children cover the wash.
    auto paintBar = [this]
    {
        // A transparent image, so pixels the bar does not paint keep zero alpha.
        juce::Image image (juce::Image::ARGB, 325, 38, true);
        juce::Graphics g (image);
        bar->paint (g);
        return image;
    };

    auto plain = paintBar();
    EXPECT_EQ (plain.getPixelAt (0, 0).getAlpha(), 0) << "the border is not painted";
    EXPECT_EQ (plain.getPixelAt (1, 1), boxBackgroundColour);
    EXPECT_EQ (plain.getPixelAt (100, 18), boxBackgroundColour);

    bar->mouseEnter (widget_test::mouseEventAt (bar->getPresetNameLabel(), { 10.0f, 10.0f }));
    auto hovered = paintBar();
    // The expected wash is the thumb colour at low alpha composed over the box colour; the
    // inequality makes sure the pixel checks can tell the two apart.
    const auto wash = widget_test::over (boxBackgroundColour, inactiveThumbColour.withAlpha ((juce::uint8) 0x1a));
    EXPECT_NE (wash, boxBackgroundColour);
    // The box fills from 1 px in and the wash a further 2 px in, so (2,2) and (322,35) stay box
    // colour while (3,3) and (321,34) are washed.
    EXPECT_EQ (hovered.getPixelAt (2, 2), boxBackgroundColour);
    EXPECT_EQ (hovered.getPixelAt (3, 3), wash);
    EXPECT_EQ (hovered.getPixelAt (321, 34), wash);
    EXPECT_EQ (hovered.getPixelAt (322, 35), boxBackgroundColour);
}

TEST_F (PresetBar, ShowsTheCurrentPresetAndFollowsLoadsAndSaves)
{
    EXPECT_EQ (bar->getPresetNameLabel().getText(), processor->presetManager->getCurrentPreset());

    const auto names = PresetManager::getDefaultPresetNames();
    ASSERT_FALSE (names.isEmpty());
    processor->presetManager->loadDefaultPreset (names[0]);
    EXPECT_EQ (bar->getPresetNameLabel().getText(), names[0]);

    processor->presetManager->savePreset ("My Mix", presetsDirectory.getChildFile ("My Mix.tprst"));
    EXPECT_EQ (bar->getPresetNameLabel().getText(), "My Mix");

    // A state the host applies while the bar is open does not change the name shown.
    processor->parameters.state.setProperty (StateProperties::currentPreset, "Elsewhere", nullptr);
    EXPECT_EQ (bar->getPresetNameLabel().getText(), "My Mix");
}

TEST_F (PresetBar, StopsListeningWhenDestroyed)
{
    // Saving after the bar is gone notifies the manager's listeners; the test passes only if
    // nothing reaches the destroyed bar.
    bar.reset();
    processor->presetManager->savePreset ("After", presetsDirectory.getChildFile ("After.tprst"));
    SUCCEED();
}

TEST_F (PresetBar, MenuHasTheFactoryAndUserSectionsAndTheFileEntries)
{
    const auto entries = menuEntries();

    // Separators are written as "---" so the expected list shows where they fall.
    std::vector<juce::String> topLevel;
    for (const auto& e : entries)
        if (e.depth == 0)
            topLevel.push_back (e.separator ? juce::String ("---") : e.text);

    EXPECT_EQ (topLevel, (std::vector<juce::String> { "Default Presets", "User Presets", "---", "Save preset", "Load preset", "---",
                                                      "Reload current preset from disk", "Open presets folder" }));

    const auto factory = entriesUnder (entries, "Default Presets");
    const auto names = PresetManager::getDefaultPresetNames();
    // There must be one factory entry per default preset name, in the same order, each enabled and
    // with an action.
    ASSERT_EQ ((int) factory.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (factory[(size_t) i].text, names[i]);
        EXPECT_TRUE (factory[(size_t) i].enabled && factory[(size_t) i].hasAction);
    }

    for (const auto& e : entries)
        if (e.depth == 0 && ! e.separator)
        {
            EXPECT_TRUE (e.enabled) << e.text;
        }
}

TEST_F (PresetBar, EmptyFolderGivesTheDisabledNoUserPresetsEntry)
{
    // A file with another extension and a folder are not presets.
    presetsDirectory.getChildFile ("notes.txt").replaceWithText ("x");
    // Only regular files ending in the preset extension count, so both the text file and this
    // folder are left out.
    presetsDirectory.getChildFile ("Folder.tprst").createDirectory();

    const auto user = entriesUnder (menuEntries(), "User Presets");
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].text, "No user presets");
    EXPECT_FALSE (user[0].enabled);
    EXPECT_FALSE (user[0].hasAction);
}

TEST_F (PresetBar, TicksFollowTheCurrentPresetAndItsKind)
{
    const auto names = PresetManager::getDefaultPresetNames();
    ASSERT_GE (names.size(), 2);
    presetsDirectory.getChildFile ("Alpha.tprst").replaceWithText ("<x/>");
    presetsDirectory.getChildFile (names[1] + ".tprst").replaceWithText ("<x/>");

    // A tick needs both the name and the kind to match. With isDefault set only the factory list
    // is ticked, otherwise only the user files, and names compare case-sensitively.
    const struct { juce::String current; bool isDefault; std::vector<juce::String> factoryTicks, userTicks; } cases[] = {
        { names[1], true, { names[1] }, {} },                 // a user file of the same name is not ticked
        { names[1], false, {}, { names[1] } },
        { "Alpha", false, {}, { "Alpha" } },
        { "Alpha", true, {}, {} },                            // no factory preset of that name
        { names[1].toLowerCase(), true, {}, {} },             // the names compare case-sensitively
        { "Gone", false, {}, {} },
    };

    for (const auto& c : cases)
    {
        setCurrent (c.current, c.isDefault);
        const auto entries = menuEntries();
        EXPECT_EQ (ticked (entriesUnder (entries, "Default Presets")), c.factoryTicks) << c.current << " " << c.isDefault;
        EXPECT_EQ (ticked (entriesUnder (entries, "User Presets")), c.userTicks) << c.current << " " << c.isDefault;
    }
}

TEST_F (PresetBar, AfterLoadsAndSavesTheCurrentPresetIsTheTickedOne)
{
    const auto names = PresetManager::getDefaultPresetNames();
    ASSERT_GE (names.size(), 4);
    auto& manager = *processor->presetManager;

    manager.loadDefaultPreset (names[3]);
    auto entries = menuEntries();
    EXPECT_EQ (ticked (entriesUnder (entries, "Default Presets")), std::vector<juce::String> { names[3] });
    EXPECT_TRUE (ticked (entriesUnder (entries, "User Presets")).empty());

    manager.savePreset ("Mine", presetsDirectory.getChildFile ("Mine.tprst"));
    entries = menuEntries();
    EXPECT_TRUE (ticked (entriesUnder (entries, "Default Presets")).empty());
    EXPECT_EQ (ticked (entriesUnder (entries, "User Presets")), std::vector<juce::String> { "Mine" });

    // Saved outside the folder: nothing of that name is listed, so nothing is ticked.
    auto outside = widget_test::sandboxHome().getChildFile ("Elsewhere.tprst");
    manager.savePreset ("Elsewhere", outside);
    entries = menuEntries();
    EXPECT_TRUE (ticked (entriesUnder (entries, "Default Presets")).empty());
    EXPECT_TRUE (ticked (entriesUnder (entries, "User Presets")).empty());
    // Removed by hand because TearDown only clears the preset folder.
    outside.deleteFile();
}

TEST_F (PresetBar, MenuActionsLoadWhatTheyName)
{
    const auto names = PresetManager::getDefaultPresetNames();
    ASSERT_GE (names.size(), 3);

    juce::PopupMenu menu = bar->buildPresetMenu();
    // The second argument makes the iterator search into sub-menus, where the factory entries
    // live.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == names[2] && it.getItem().action != nullptr)
            it.getItem().action();

    EXPECT_EQ (processor->presetManager->getCurrentPreset(), names[2]);
    EXPECT_TRUE (processor->presetManager->isCurrentPresetDefault());
    EXPECT_EQ (bar->getPresetNameLabel().getText(), names[2]);
}

TEST_F (PresetBar, MenuActionsDoNothingOnceTheBarIsGone)
{
    const auto names = PresetManager::getDefaultPresetNames();
    juce::PopupMenu menu = bar->buildPresetMenu();
    const auto before = processor->presetManager->getCurrentPreset();

    // The menu outlives the bar; its actions run after the bar is destroyed and must leave the
    // current preset unchanged.
    bar.reset();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text != "Open presets folder" && it.getItem().action != nullptr)
            it.getItem().action();

    EXPECT_EQ (processor->presetManager->getCurrentPreset(), before);
}

TEST_F (PresetBar, OpenFolderEntryNeverCreatesTheFolder)
{
    presetsDirectory.deleteRecursively();
    juce::PopupMenu menu = bar->buildPresetMenu();
    // A non-recursive walk is enough because the entry is at the top level, and the folder was
    // deleted just before the menu was built.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Open presets folder")
            it.getItem().action();

    EXPECT_FALSE (presetsDirectory.exists());
}

TEST_F (PresetBar, NamesSavedWithoutTheExtensionAreListedAndLoadBack)
{
    // The framework's own save dialog returns the name as typed, without the preset extension.
    const struct { const char* typed; float drive; } saves[] = { { "Morning Show", 12.5f }, { "v1.2", 30.0f } };
    auto& manager = *processor->presetManager;
    auto* drive = processor->parameters.getParameter ("Drive");

    for (const auto& save : saves)
    {
        drive->setValueNotifyingHost (drive->convertTo0to1 (save.drive));
        // "v1.2" holds a dot yet still gets the extension added, so it is listed and loaded as
        // "v1.2" and not as "v1".
        bar->saveToChosenFile (presetsDirectory.getChildFile (save.typed));
        EXPECT_EQ (bar->getPresetNameLabel().getText(), juce::String (save.typed));
    }

    std::vector<juce::String> listed;
    for (const auto& e : entriesUnder (menuEntries(), "User Presets"))
        listed.push_back (e.text);
    EXPECT_EQ (listed, (std::vector<juce::String> { "Morning Show", "v1.2" }));

    // Every file written must end in the exact extension, so nothing is saved under the bare typed
    // name.
    for (const auto& file : presetsDirectory.findChildFiles (juce::File::findFilesAndDirectories, false))
        EXPECT_TRUE (file.getFileName().endsWith (".tprst")) << file.getFullPathName();

    for (const auto& save : saves)
    {
        // Drive is zeroed before each load, so the check proves the value came from the file.
        drive->setValueNotifyingHost (drive->convertTo0to1 (0.0f));
        manager.loadUserPreset (save.typed);
        EXPECT_EQ (manager.getCurrentPreset(), juce::String (save.typed));
        EXPECT_FALSE (manager.isCurrentPresetDefault());
        EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValue()), save.drive) << save.typed;
    }
}

TEST (PresetBarSaveFile, EndsInTheExactExtension)
{
    // The extension is appended unless the name already ends in it in any case, and then it is
    // lower-cased. So Loud.TPRST becomes Loud.tprst, but Loud.tprst.bak gains a second extension,
    // and a dot in a folder name is ignored.
    const struct { const char* chosen; const char* saved; } cases[] = {
        { "/tmp/presets/Morning Show", "/tmp/presets/Morning Show.tprst" },
        { "/tmp/presets/v1.2", "/tmp/presets/v1.2.tprst" },
        { "/tmp/presets/Loud.tprst", "/tmp/presets/Loud.tprst" },
        // Where file names are case-sensitive these would be files that the list never shows.
        { "/tmp/presets/Loud.TPRST", "/tmp/presets/Loud.tprst" },
        { "/tmp/presets/Loud.Tprst", "/tmp/presets/Loud.tprst" },
        { "/tmp/presets/.TPRST", "/tmp/presets/.tprst" },
        { "/tmp/presets/Loud.tprst.bak", "/tmp/presets/Loud.tprst.bak.tprst" },
        { "/tmp/some.folder/Plain", "/tmp/some.folder/Plain.tprst" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetManagerComponent::presetFileForChoice (juce::File (c.chosen)).getFullPathName(),
                   juce::String (c.saved)) << c.chosen;
}

TEST (PresetBarSaveName, IsTheFileNameUpToItsLastDot)
{
    // Only the file name is used, and its last dot ends the preset name. A leading dot does not
    // count, so ".tprst" is kept whole, and a backslash stays part of the name.
    const struct { const char* path; const char* name; } cases[] = {
        { "/tmp/presets/Loud.tprst", "Loud" },
        { "/tmp/presets/My.Loud.Mix.tprst", "My.Loud.Mix" },
        { "/tmp/presets/NoExtension", "NoExtension" },
        { "/tmp/presets/.tprst", ".tprst" },
        // Backslashes are ordinary characters of a file name here, not folder separators.
        { "/tmp/presets/Back\\slash.tprst", "Back\\slash" },
        { "/tmp/some.folder/Plain", "Plain" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetManagerComponent::presetNameForFile (juce::File (c.path)), juce::String (c.name)) << c.path;
}

TEST_F (PresetBar, AccessibilityTitles)
{
    // These titles are what accessibility clients read for each control.
    EXPECT_EQ (bar->getPreviousButton().getTitle(), "Previous preset");
    EXPECT_EQ (bar->getNextButton().getTitle(), "Next preset");
    EXPECT_EQ (bar->getMenuButton().getTitle(), "Expand preset menu");
    EXPECT_EQ (bar->getPresetNameLabel().getTitle(), "Current preset name label");
    EXPECT_EQ (bar->getTitle(), "Preset Manager Dropdown");
}
