/*
 * Tests listing, loading, importing, reloading and stepping through user presets in the fixture's
 * preset folder. userPreset documents set only Drive, so the Drive value after each load shows
 * which file was applied. Loading by name, loading a file from outside and reloading all go
 * through currentPresetDirectory, which the tests expect to hold the full path of the file that
 * the current preset came from. Previous and next step through the sorted list of user or factory
 * presets, chosen by isDefaultPreset.
 */
#include "PresetTestSupport.h"
#include "presets/PresetStaticData.h"
#include "processor/StateProperties.h"

namespace
{
// Some callers pass a currentPreset unlike the file name, which shows the loaded name comes from
// the file. Drive is written with one decimal, so 31 becomes "31.0".
juce::String userPreset (const juce::String& name, float drive)
{
    return presetDocument ("version=\"" JucePlugin_VersionString "\" currentPreset=\"" + name + "\" isDefaultPreset=\"0\"",
                           "  <PARAM id=\"Drive\" value=\"" + juce::String (drive, 1) + "\"/>\r\n");
}
} // namespace

TEST_F (PresetTest, UserPresetNamesComeFromTheFolderSortedAndWithoutTheExtension)
{
    // Includes a name with an inner dot and a file named only by the extension; only the final
    // ".tprst" is stripped.
    for (const auto* name : { "b.tprst", "A.tprst", "a.b.tprst", ".tprst", "Zed.tprst" })
        writeFile (presetsDirectory.getChildFile (name), userPreset ("x", 1.0f));

    // Not listed: another extension, no extension, a different case of the extension (the
    // file system tells such names apart here, and loading by name would not find the file),
    // a folder that looks like a preset, and presets in sub-folders.
    for (const auto* name : { "c.xml", "tprst", "d.TPRST", "sub/inner.tprst" })
        writeFile (presetsDirectory.getChildFile (name), userPreset ("x", 1.0f));
    // A folder named like a preset must not be listed.
    presetsDirectory.getChildFile ("folder.tprst").createDirectory();

    // Sorted by character code, so "." comes before upper case and upper case before lower case;
    // the file named only ".tprst" is listed under its whole name.
    const juce::StringArray expected { ".tprst", "A", "Zed", "a.b", "b" };
    EXPECT_EQ (PresetManager::getUserPresetNames().joinIntoString ("|"), expected.joinIntoString ("|"));
}

TEST_F (PresetTest, AMissingPresetFolderListsNothing)
{
    ASSERT_TRUE (presetsDirectory.deleteRecursively());
    EXPECT_TRUE (PresetManager::getUserPresetNames().isEmpty());
}

TEST_F (PresetTest, ANewManagerCreatesAMissingPresetFolder)
{
    ASSERT_TRUE (presetsDirectory.deleteRecursively());
    // Constructing the processor alone is enough; its manager recreates the missing folder.
    auto other = std::make_unique<TarsineR7AudioProcessor>();
    EXPECT_TRUE (presetsDirectory.isDirectory());
}

TEST_F (PresetTest, LoadingAUserPresetByNameNamesItAfterItsFile)
{
    // The stem contains a dot and the document names another preset, yet the current name becomes
    // "Loud.v2", the file name without its final extension.
    const auto file = writeFile (presetFile ("Loud.v2"), userPreset ("something else", 31.0f));

    manager().loadUserPreset ("Loud.v2");

    EXPECT_EQ (parameterValue ("Drive"), 31.0f);
    EXPECT_EQ (manager().getCurrentPreset(), "Loud.v2");
    EXPECT_EQ (property (StateProperties::currentPresetDirectory).toString(), file.getFullPathName());
    EXPECT_FALSE (manager().isCurrentPresetDefault());
}

TEST_F (PresetTest, LoadingAFileFromOutsideImportsItUnlessTheFolderHasThatName)
{
    const auto source = writeFile (outside.getChildFile ("Imported.tprst"), userPreset ("x", 12.0f));

    manager().loadPresetFile (source);

    // An import copies the file into the folder under the same name, and the stored path then
    // names the copy, not the source.
    const auto copy = presetFile ("Imported");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.loadFileAsString(), source.loadFileAsString());
    EXPECT_EQ (manager().getCurrentPreset(), "Imported");
    EXPECT_EQ (property (StateProperties::currentPresetDirectory).toString(), copy.getFullPathName());
    EXPECT_EQ (parameterValue ("Drive"), 12.0f);

    // A second outside file of the same name is loaded but not copied over the folder's file.
    const auto second = writeFile (outside.getChildFile ("again/Imported.tprst"), userPreset ("x", 14.0f));
    // The preset folder already holds "Imported", so the second file is applied but not copied,
    // and the stored path stays on the outside file.
    manager().loadPresetFile (second);

    EXPECT_EQ (parameterValue ("Drive"), 14.0f);
    EXPECT_EQ (copy.loadFileAsString(), source.loadFileAsString());
    EXPECT_EQ (manager().getCurrentPreset(), "Imported");
    EXPECT_EQ (property (StateProperties::currentPresetDirectory).toString(), second.getFullPathName());
}

// Where file names are case-sensitive, "x.TPRST" is never listed, so a loaded one is kept in the
// folder as "x.tprst", unless a preset of that name is already there.
TEST_F (PresetTest, LoadingAFileWhoseExtensionDiffersInCaseKeepsItUnderTheExactExtension)
{
    // Covers both where the upper-case file comes from and whether a lower-case "Morning.tprst"
    // already exists.
    const struct
    {
        const char* what;
        bool fromOutside, folderHasMorning;
    } cases[] = {
        { "from outside", true, false },
        { "from outside, the folder holding that name", true, true },
        { "from the folder itself", false, false },
        { "from the folder itself, beside that name", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        presetsDirectory.deleteRecursively();
        presetsDirectory.createDirectory();
        const auto morning = presetFile ("Morning");
        if (c.folderHasMorning)
            writeFile (morning, userPreset ("Morning", 10.0f));
        const auto source = writeFile ((c.fromOutside ? outside : presetsDirectory).getChildFile ("Morning.TPRST"), userPreset ("x", 30.0f));

        manager().loadPresetFile (source);

        EXPECT_EQ (parameterValue ("Drive"), 30.0f);
        EXPECT_EQ (manager().getCurrentPreset(), "Morning");
        EXPECT_EQ (PresetManager::getUserPresetNames().joinIntoString ("|"), "Morning");
        // Only a file the test itself placed in the folder carries the upper-case extension;
        // loading never creates one.
        EXPECT_EQ (presetsDirectory.getChildFile ("Morning.TPRST").exists(), ! c.fromOutside) << "nothing copied under that case";

        // Either the loaded file became the listed one, or the listed one is left alone and the
        // current preset keeps naming the file that was loaded, as for any file of a name taken.
        const auto current = property (StateProperties::currentPresetDirectory).toString();
        if (c.folderHasMorning)
        {
            EXPECT_EQ (current, source.getFullPathName());
            EXPECT_TRUE (morning.loadFileAsString().contains ("value=\"10.0\""));
        }
        else
        {
            EXPECT_EQ (current, morning.getFullPathName());
            EXPECT_EQ (morning.loadFileAsString(), source.loadFileAsString());
        }

        // The reload must read the file that the stored path names, restoring 30 over the 3 set
        // here.
        setParameter ("Drive", 3.0f);
        manager().reloadCurrentPreset();
        EXPECT_EQ (parameterValue ("Drive"), 30.0f) << "a reload finds what was loaded";
    }
}

TEST_F (PresetTest, AnImportThatCannotBeCopiedKeepsNamingTheLoadedFile)
{
    // A plain file where the preset folder should be makes every copy into it fail.
    ASSERT_TRUE (presetsDirectory.deleteRecursively());
    ASSERT_TRUE (presetsDirectory.replaceWithText ("in the way"));

    const auto source = writeFile (outside.getChildFile ("Stranded.tprst"), userPreset ("x", 12.0f));
    manager().loadPresetFile (source);

    EXPECT_EQ (parameterValue ("Drive"), 12.0f);
    EXPECT_EQ (manager().getCurrentPreset(), "Stranded");
    // The copy failed, so the stored path still names the outside source.
    EXPECT_EQ (property (StateProperties::currentPresetDirectory).toString(), source.getFullPathName());

    // So a reload still finds it.
    setParameter ("Drive", 3.0f);
    manager().reloadCurrentPreset();
    EXPECT_EQ (parameterValue ("Drive"), 12.0f);

    // The blocking file is removed so no plain file is left where the preset folder belongs.
    presetsDirectory.deleteFile();
}

TEST_F (PresetTest, ReloadAppliesTheCurrentPresetAgainFromItsSource)
{
    manager().loadDefaultPreset ("Light_-10LUFS");
    setParameter ("Drive", 3.0f);
    manager().reloadCurrentPreset();
    // A factory reload restores that preset's Drive of 21.5 over the 3 set just before.
    EXPECT_EQ (parameterValue ("Drive"), 21.5f);

    const auto file = writeFile (presetFile ("Mine"), userPreset ("Mine", 30.0f));
    manager().loadUserPreset ("Mine");
    setParameter ("Drive", 3.0f);
    manager().reloadCurrentPreset();
    EXPECT_EQ (parameterValue ("Drive"), 30.0f);

    // A vanished file, and a stored path that is no absolute path, do nothing.
    recorder.events.clear();
    setParameter ("Drive", 3.0f);
    ASSERT_TRUE (file.deleteFile());
    manager().reloadCurrentPreset();

    state().setProperty (StateProperties::currentPresetDirectory, "Mine.tprst", nullptr);
    manager().reloadCurrentPreset();

    state().setProperty (StateProperties::currentPresetDirectory, "", nullptr);
    manager().reloadCurrentPreset();

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (parameterValue ("Drive"), 3.0f);
}

TEST_F (PresetTest, PreviousAndNextStepThroughTheListOfTheCurrentKindAndWrapAround)
{
    for (auto [name, drive] : { std::pair { "A", 1.0f }, { "B", 2.0f }, { "C", 3.0f } })
        writeFile (presetFile (name), userPreset (name, drive));

    struct Case
    {
        const char* current;
        bool next;
        const char* expected;
    };

    // Next from the last and previous from the first wrap around. A name not in the list gives the
    // first entry on next and the last on previous; "c" does not match "C", so it counts as not in
    // the list.
    const Case cases[] = {
        { "A", true, "B" },
        { "C", true, "A" },
        { "A", false, "C" },
        { "B", false, "A" },
        { "not in the list", true, "A" },
        { "not in the list", false, "C" },
        { "c", true, "A" },
    };

    for (const auto& c : cases)
    {
        // isDefaultPreset false selects the user list, and the name is set directly without
        // loading any file.
        state().setProperty (StateProperties::isDefaultPreset, false, nullptr);
        state().setProperty (StateProperties::currentPreset, c.current, nullptr);

        c.next ? manager().loadNextPreset() : manager().loadPreviousPreset();

        EXPECT_EQ (manager().getCurrentPreset(), juce::String (c.expected)) << c.current << (c.next ? " next" : " previous");
        // The expected Drive follows from the letter, e.g. 'B' - 'A' + 1 = 2, matching the file
        // written above.
        EXPECT_EQ (parameterValue ("Drive"), static_cast<float> (c.expected[0] - 'A' + 1));
    }

    // The factory list: "default_-16LUFS" sorts last.
    manager().loadDefaultPreset ("default_-16LUFS");
    manager().loadNextPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "Heavy_-10LUFS");
    manager().loadPreviousPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "default_-16LUFS");
    manager().loadPreviousPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "TalkShow_Natural_-16LUFS");
    EXPECT_TRUE (manager().isCurrentPresetDefault());
}

TEST_F (PresetTest, PreviousAndNextWithNoUserPresetsDoNothingAndWithOneReloadIt)
{
    state().setProperty (StateProperties::isDefaultPreset, false, nullptr);
    state().setProperty (StateProperties::currentPreset, "Gone", nullptr);

    // With no user presets, neither direction loads anything.
    manager().loadNextPreset();
    manager().loadPreviousPreset();
    EXPECT_TRUE (recorder.events.empty());

    writeFile (presetFile ("Only"), userPreset ("Only", 7.0f));
    manager().loadUserPreset ("Only");
    setParameter ("Drive", 3.0f);
    recorder.events.clear();

    // With one preset, next wraps to itself and performs a full load, restoring 7 with all three
    // events.
    manager().loadNextPreset();

    const std::vector<juce::String> expected { "starting", "replaced", "changed:Only" };
    EXPECT_EQ (recorder.events, expected);
    EXPECT_EQ (parameterValue ("Drive"), 7.0f);
}
