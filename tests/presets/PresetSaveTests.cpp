/*
 * Tests that saving through the manager writes the exact preset layout, renames the current preset
 * without touching parameters, ignores an empty name, changes nothing when the write fails, and
 * keeps a file saved outside the preset folder out of the user list. Each test starts from the
 * fixture's empty preset folder and empty outside folder, and reads notifications from the
 * recorder that SetUp registers. The failed-write test lowers the process file size limit around a
 * single save and restores it straight after, so later saves can write in full.
 */
#include "PresetTestSupport.h"
#include "presets/PresetStaticData.h"
#include "processor/StateProperties.h"

#include <csignal>
#include <sys/resource.h>

namespace
{
// The four properties that a save changes, and the notifications, must stay as they were
// whenever the file could not be written.
struct SaveOutcome
{
    juce::String currentPreset, currentPresetDirectory, isDefaultPreset, version;

    // Takes the snapshot from the state tree itself, so the directory and version properties are
    // checked as well as the name and default flag.
    static SaveOutcome of (const juce::ValueTree& state)
    {
        return { state[StateProperties::currentPreset].toString(), state[StateProperties::currentPresetDirectory].toString(),
                 state[StateProperties::isDefaultPreset].toString(), state[StateProperties::version].toString() };
    }

    bool operator== (const SaveOutcome& o) const
    {
        return currentPreset == o.currentPreset && currentPresetDirectory == o.currentPresetDirectory
            && isDefaultPreset == o.isDefaultPreset && version == o.version;
    }
};

// Walks the whole folder recursively without following links, so a stray partial or temporary file
// left beside the target also changes the result.
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
}
} // namespace

TEST_F (PresetTest, ASavedFileHoldsTheStateInTheWriterLayoutByteForByte)
{
    // Loading a factory preset first fixes every parameter and root attribute, so the expected
    // text below can spell them out literally.
    manager().loadDefaultPreset ("Medium_-10LUFS");
    const auto target = presetFile ("My Preset");

    manager().savePreset ("My Preset", target);

    // Pins the writer layout: CRLF line ends, a blank line after the declaration, root attributes
    // wrapped and indented to the tag name, and PARAM children in this order.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<TARSINER9s_PRESET version=\"" JucePlugin_VersionString "\" currentPreset=\"My Preset\" currentPresetDirectory=\""
        + target.getFullPathName() + "\"\r\n"
        "                   isDefaultPreset=\"0\" sizeRatio=\"1.0\" selectedTab=\"0\" bypassToggle=\"0\"\r\n"
        "                   levelsToggleA=\"0\" levelsToggleB=\"1\">\r\n"
        "  <PARAM id=\"Tarsine Bass\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"Density\" value=\"50.0\"/>\r\n"
        "  <PARAM id=\"Detail\" value=\"10.0\"/>\r\n"
        "  <PARAM id=\"Drive\" value=\"20.0\"/>\r\n"
        "  <PARAM id=\"Freeze Gate Threshold\" value=\"-55.0\"/>\r\n"
        "  <PARAM id=\"Gate to Zero\" value=\"1.0\"/>\r\n"
        "  <PARAM id=\"Highs\" value=\"-1.0\"/>\r\n"
        "  <PARAM id=\"Lows\" value=\"0.5\"/>\r\n"
        "  <PARAM id=\"LUFS Drive\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"AES Loudness Mode\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"60 second Window\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"LUFS Target\" value=\"-10.0\"/>\r\n"
        "  <PARAM id=\"Master Out\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"True Peak dBFS\" value=\"-1.0\"/>\r\n"
        "  <PARAM id=\"CODEC\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"Mono Bass\" value=\"0.0\"/>\r\n"
        "</TARSINER9s_PRESET>\r\n";

    // Compared as raw bytes rather than parsed XML, so whitespace, attribute order and line
    // endings all count.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), expected);
}

TEST_F (PresetTest, ASaveRenamesTheCurrentPresetAndReadsBack)
{
    setParameter ("Drive", 30.0f);
    setParameter ("Density", 100.0f);
    setParameter ("CODEC", 2.0f);
    const auto stateBefore = state();
    const auto target = presetFile ("Round Trip");

    manager().savePreset ("Round Trip", target);

    // Exactly one notification: a save only renames, so none of the starting or replaced events
    // that a load sends.
    const std::vector<juce::String> justChanged { "changed:Round Trip" };
    EXPECT_EQ (recorder.events, justChanged);
    // ValueTree equality means the same shared object, so this checks that the save did not
    // replace the state tree, not that its contents stayed the same.
    EXPECT_TRUE (state() == stateBefore);
    EXPECT_EQ (manager().getCurrentPreset(), "Round Trip");
    EXPECT_FALSE (manager().isCurrentPresetDefault());
    EXPECT_EQ (property (StateProperties::currentPresetDirectory).toString(), target.getFullPathName());
    // The target is the only entry in the folder, so no temporary file is left beside it.
    EXPECT_TRUE (filesIn (presetsDirectory).size() == 1 && target.existsAsFile());

    // The parameters are reset before loading by name, so the values read afterwards must have
    // come from the saved file.
    setParameter ("Drive", 0.0f);
    setParameter ("Density", 0.0f);
    setParameter ("CODEC", 0.0f);
    manager().loadUserPreset ("Round Trip");

    EXPECT_EQ (parameterValue ("Drive"), 30.0f);
    EXPECT_EQ (parameterValue ("Density"), 100.0f);
    EXPECT_EQ (parameterValue ("CODEC"), 2.0f);
}

TEST_F (PresetTest, SavingWithAnEmptyNameDoesNothing)
{
    const auto before = SaveOutcome::of (state());
    // The target path is usable; only the empty name turns the save into a no-op, with no file, no
    // event and no property change.
    manager().savePreset ({}, presetFile ("Unnamed"));

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_TRUE (SaveOutcome::of (state()) == before);
    EXPECT_TRUE (filesIn (presetsDirectory).isEmpty());
}

TEST_F (PresetTest, ASaveThatCannotWriteLeavesTheTargetAndTheCurrentPresetAlone)
{
    // Each case makes a target that the save cannot write, and may set up a failure that only
    // takes effect during the save.
    struct Case
    {
        const char* what;
        std::function<juce::File (PresetTest&)> makeTarget;
        std::function<void()> duringSave;
    };

    // The current file size limit is saved before any case changes it; if the query fails, the
    // test stops before touching the limit.
    rlimit previousLimit {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previousLimit), 0);

    const auto existingText = juce::String ("an existing preset file the user wants to keep");

    const Case cases[] = {
        { "a folder that does not exist",
          [] (PresetTest& t) { return t.outside.getChildFile ("missing/Target.tprst"); }, [] {} },
        { "a target that is a folder with a file in it",
          [] (PresetTest& t)
          {
              // Writing a child file turns the target path into a non-empty folder that a save
              // would have to replace.
              auto folder = t.presetFile ("Target");
              writeFile (folder.getChildFile ("keep.txt"), "keep");
              return folder;
          },
          [] {} },
        // Running out of space part-way through: the file size limit lets the write start,
        // then cuts it short. Root ignores permissions, but not this limit.
        { "a write that is cut short over an existing file",
          [existingText] (PresetTest& t) { return writeFile (t.presetFile ("Target"), existingText); },
          [] {
              ::signal (SIGXFSZ, SIG_IGN);
              // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending
              // the process; 64 bytes is far smaller than a full preset document, so the write
              // starts and then fails.
              rlimit small {};
              ::getrlimit (RLIMIT_FSIZE, &small);
              small.rlim_cur = 64;
              ::setrlimit (RLIMIT_FSIZE, &small);
          } },
    };

    // A factory preset is current before every case, so a failed save must leave it named and
    // still flagged as default.
    manager().loadDefaultPreset ("Heavy_-10LUFS");

    for (const auto& c : cases)
    {
        // Every case starts from an empty folder and no recorded events, so files or notifications
        // from one case cannot mask another.
        presetsDirectory.deleteRecursively();
        presetsDirectory.createDirectory();
        recorder.events.clear();

        // The snapshots are taken after makeTarget, so the files it created count as the starting
        // point.
        const auto target = c.makeTarget (*this);
        const auto filesBefore = filesIn (presetsDirectory);
        const auto existedBefore = target.exists();
        const auto textBefore = target.existsAsFile() ? target.loadFileAsString() : juce::String();
        const auto before = SaveOutcome::of (state());

        c.duringSave();
        // The limit is restored straight after the save, before any assertion writes output or the
        // next case creates files.
        manager().savePreset ("New Name", target);
        ::setrlimit (RLIMIT_FSIZE, &previousLimit);

        EXPECT_TRUE (recorder.events.empty()) << c.what;
        EXPECT_TRUE (SaveOutcome::of (state()) == before) << c.what;
        EXPECT_EQ (manager().getCurrentPreset(), "Heavy_-10LUFS") << c.what;
        EXPECT_TRUE (manager().isCurrentPresetDefault()) << c.what;
        EXPECT_EQ (filesIn (presetsDirectory), filesBefore) << c.what;

        // A missing target must not be created, and an existing file or folder must not be
        // removed.
        EXPECT_EQ (target.exists(), existedBefore) << c.what;

        // Only the cut-short case has an existing file; for the folder case existsAsFile is false,
        // so textBefore is empty and this check is skipped.
        if (textBefore.isNotEmpty())
        {
            EXPECT_EQ (target.loadFileAsString(), textBefore) << c.what;
        }
    }

    // With the limit lifted the same save goes through.
    manager().savePreset ("New Name", presetFile ("Target"));
    EXPECT_EQ (manager().getCurrentPreset(), "New Name");
    EXPECT_TRUE (presetFile ("Target").loadFileAsString().contains ("currentPreset=\"New Name\""));
}

TEST_F (PresetTest, SavingOutsideTheFolderWritesThatFileOnly)
{
    // Two user presets give a list of A then B to step through.
    writeFile (presetFile ("A"), presetDocument ("currentPreset=\"A\"", "  <PARAM id=\"Drive\" value=\"1.0\"/>\r\n"));
    writeFile (presetFile ("B"), presetDocument ("currentPreset=\"B\"", "  <PARAM id=\"Drive\" value=\"2.0\"/>\r\n"));
    const auto target = outside.getChildFile ("Elsewhere.tprst");

    manager().savePreset ("Elsewhere", target);

    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (filesIn (presetsDirectory).size(), 2);
    // The outside file exists after the save, yet the user list still holds only the folder's
    // presets.
    EXPECT_FALSE (PresetManager::getUserPresetNames().contains ("Elsewhere"));

    // The current name "Elsewhere" is not in the list, so next wraps to its first entry, A.
    manager().loadNextPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "A");

    // Saving outside again makes "Elsewhere" current once more; previous from a name not in the
    // list goes to the last entry, B.
    manager().savePreset ("Elsewhere", target);
    manager().loadPreviousPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "B");
}
