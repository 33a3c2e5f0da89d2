/*
 * Tests how PresetManager loads presets into the processor state. The tests cover the order of
 * listener notices, which root properties of the running instance survive a load, how stored
 * values snap to the parameters, and the reasons reported for failed files. They also cover
 * stepping quietly past broken files, tolerance of layout and odd entries, following a state tree
 * the host swaps in, and listener bookkeeping. Every test runs on the PresetTest fixture, whose
 * recorder collects events and failed loads.
 */
#include "PresetTestSupport.h"
#include "presets/PresetStaticData.h"
#include "processor/StateProperties.h"

namespace
{
// Stored texts chosen to need snapping or normalising: Density 77 lands on 75 and "-0.0" lands on
// 0.
const juce::String heavyParams =
    "  <PARAM id=\"Tarsine Bass\" value=\"1.0\"/>\r\n"
    "  <PARAM id=\"Density\" value=\"77.0\"/>\r\n"
    "  <PARAM id=\"Drive\" value=\"31.0\"/>\r\n"
    "  <PARAM id=\"Highs\" value=\"-1\"/>\r\n"
    "  <PARAM id=\"LUFS Drive\" value=\"-0.0\"/>\r\n";

// Includes the five window, page, bypass and meter properties; its sizeRatio of 2.0 differs from
// the running instance's 1.1, and its currentPreset "Other" differs from every file name used.
const juce::String rootAttributes =
    "version=\"0.9.1\" currentPreset=\"Other\" currentPresetDirectory=\"\" isDefaultPreset=\"1\" sizeRatio=\"2.0\" "
    "selectedTab=\"2\" bypassToggle=\"1\" levelsToggleA=\"1\" levelsToggleB=\"0\"";
} // namespace

TEST_F (PresetTest, ALoadNotifiesStartingThenReplacedThenChanged)
{
    manager().loadDefaultPreset ("Medium_-10LUFS");

    // The exact sequence: the start notice, then the state replacement, then the change with the
    // new name.
    const std::vector<juce::String> expected { "starting", "replaced", "changed:Medium_-10LUFS" };
    EXPECT_EQ (recorder.events, expected);
}

TEST_F (PresetTest, TheRunningInstancesWindowPageBypassAndMeterChoicesSurviveEveryLoad)
{
    state().setProperty (StateProperties::sizeRatio, 1.1, nullptr);
    state().setProperty (StateProperties::selectedTab, 2, nullptr);
    state().setProperty (StateProperties::bypassToggle, true, nullptr);
    state().setProperty (StateProperties::levelsToggleA, true, nullptr);
    state().setProperty (StateProperties::levelsToggleB, false, nullptr);

    const auto inFolder = writeFile (presetFile ("Full"), presetDocument (rootAttributes, heavyParams));

    // A document without the five properties gets them appended.
    const auto bare = writeFile (presetFile ("Bare"), presetDocument ("version=\"1\"", heavyParams));

    // The same checks run after a factory load, after a full document from the folder and after a
    // bare one.
    for (const auto& load : { std::function<void()> ([&] { manager().loadDefaultPreset ("Heavy_-16LUFS"); }),
                             std::function<void()> ([&] { manager().loadPresetFile (inFolder); }),
                             std::function<void()> ([&] { manager().loadPresetFile (bare); }) })
    {
        load();

        // The window scale goes through single precision.
        EXPECT_EQ (static_cast<double> (property (StateProperties::sizeRatio)), static_cast<double> (1.1f));
        // 1.1 has no exact float form, so the stored double differs from 1.1, which proves the
        // value passed through single precision.
        EXPECT_NE (static_cast<double> (property (StateProperties::sizeRatio)), 1.1);
        EXPECT_EQ (static_cast<int> (property (StateProperties::selectedTab)), 2);
        EXPECT_TRUE (static_cast<bool> (property (StateProperties::bypassToggle)));
        EXPECT_TRUE (static_cast<bool> (property (StateProperties::levelsToggleA)));
        EXPECT_FALSE (static_cast<bool> (property (StateProperties::levelsToggleB)));
    }
}

TEST_F (PresetTest, LoadedStoredTextsSnapToTheParameters)
{
    const auto file = writeFile (presetFile ("Stored"), presetDocument (rootAttributes, heavyParams));
    manager().loadPresetFile (file);

    EXPECT_EQ (parameterValue ("Tarsine Bass"), 1.0f);
    EXPECT_EQ (parameterValue ("Density"), 75.0f);
    EXPECT_EQ (parameterValue ("Drive"), 31.0f);
    EXPECT_EQ (parameterValue ("Highs"), -1.0f);
    EXPECT_EQ (parameterValue ("LUFS Drive"), 0.0f);
    // The name comes from the file name, not from the document's currentPreset of "Other", and the
    // directory property records the file's full path.
    EXPECT_EQ (manager().getCurrentPreset(), "Stored");
    // The document's isDefaultPreset="1" does not carry over into a file load.
    EXPECT_FALSE (manager().isCurrentPresetDefault());
    EXPECT_EQ (property (StateProperties::currentPresetDirectory).toString(), file.getFullPathName());
}

TEST_F (PresetTest, AFileThatDoesNotLoadChangesNothingAndSaysWhy)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (PresetTest&)> makeSource;
        const char* reason;
    };

    const auto written = presetDocument (rootAttributes, heavyParams);

    // A NUL ends a decoded text, so each of these would lose what follows it without a word.
    const auto withNulAt = [written] (const char* name, int at)
    {
        return [written, name, at] (PresetTest& t)
        {
            auto bytes = written.toStdString();
            // Inserts one zero byte at byte offset at; the three uses put it first, before the
            // first <PARAM, and two bytes from the end.
            bytes.insert ((size_t) at, 1, '\0');
            auto file = t.presetFile (name);
            EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            return file;
        };
    };
    const auto nulFirstBinary = [] (PresetTest& t)
    {
        juce::MemoryBlock bytes (1024);
        juce::Random (7).fillBitsRandomly (bytes.getData(), bytes.getSize());
        // Zeroing the first byte makes the leading NUL certain; seed 7 gives the same bytes on
        // every run.
        bytes[0] = 0;
        auto file = t.presetFile ("nul binary");
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };
    const auto utf16WithNul = [written] (PresetTest& t)
    {
        // Writes a UTF-16 little-endian byte order mark, then each character as its low byte and
        // then its high byte, with a zero code unit before the first <PARAM.
        std::string bytes = "\xff\xfe";
        const auto at = written.indexOf ("<PARAM");
        for (int i = 0; i < written.length(); ++i)
        {
            if (i == at)
                bytes += std::string (2, '\0');
            bytes += { (char) (written[i] & 0xff), (char) (written[i] >> 8) };
        }
        auto file = t.presetFile ("utf16 nul");
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    };

    // Each case gives the text the failure reason must contain; the lower-case root shows that the
    // root type is matched case-sensitively.
    const Case cases[] = {
        { "another root type", [] (PresetTest& t) { return writeFile (t.presetFile ("a"), presetDocument (rootAttributes, heavyParams, "OTHER_PRESET")); },
          "another kind of document" },
        { "the root type in lower case", [] (PresetTest& t) { return writeFile (t.presetFile ("b"), presetDocument (rootAttributes, heavyParams, "tarsiner9s_preset")); },
          "another kind of document" },
        { "text that is not XML", [] (PresetTest& t) { return writeFile (t.presetFile ("c"), "not a <preset"); },
          "does not hold a complete preset" },
        { "a document cut short", [written] (PresetTest& t) { return writeFile (t.presetFile ("cut"), written.substring (0, written.length() / 2)); },
          "does not hold a complete preset" },
        { "a document with a type declaration", [] (PresetTest& t) { return writeFile (t.presetFile ("dtd"), "<!DOCTYPE TARSINER9s_PRESET []>" + presetDocument ("", {}).fromFirstOccurrenceOf ("?>", false, false)); },
          "does not hold a complete preset" },
        { "an empty file", [] (PresetTest& t) { return writeFile (t.presetFile ("d"), ""); }, "the file is empty" },
        { "a file of spaces and line ends", [] (PresetTest& t) { return writeFile (t.presetFile ("e"), "  \r\n\t\n"); }, "the file is empty" },
        { "bytes that are not text",
          [] (PresetTest& t)
          {
              const unsigned char bytes[] = { 0x3c, 0xff, 0xfe, 0x00, 0x81, 0x3e };
              auto file = t.presetFile ("binary");
              EXPECT_TRUE (file.replaceWithData (bytes, sizeof (bytes)));
              return file;
          },
          "not a text file" },
        { "a preset behind a NUL byte", withNulAt ("nul first", 0), "not a text file" },
        { "a preset with a NUL inside", withNulAt ("nul inside", written.indexOf ("<PARAM")), "not a text file" },
        { "a preset with a NUL after its root element", withNulAt ("nul after", written.length() - 2), "not a text file" },
        { "1 KB of binary that starts with a NUL", nulFirstBinary, "not a text file" },
        { "a UTF-16 preset with a NUL inside", utf16WithNul, "not a text file" },
        { "a missing file", [] (PresetTest& t) { return t.presetFile ("missing"); }, "does not exist" },
        { "a folder", [] (PresetTest& t) { auto f = t.presetFile ("folder"); f.createDirectory(); return f; }, "is a folder" },
    };

    setParameter ("Drive", 30.0f);
    // ValueTree copies share one object and == compares identity, so the later checks confirm the
    // state tree was never replaced.
    const auto stateBefore = state();

    for (const auto& c : cases)
    {
        // Only failedLoads is cleared for each case; events is never cleared, because no failed
        // load may add any event.
        recorder.failedLoads.clear();
        const auto source = c.makeSource (*this);

        manager().loadPresetFile (source);

        EXPECT_TRUE (recorder.events.empty()) << c.what;
        EXPECT_TRUE (state() == stateBefore) << c.what;
        EXPECT_EQ (parameterValue ("Drive"), 30.0f) << c.what;
        EXPECT_EQ (manager().getCurrentPreset(), "default_-16LUFS") << c.what;

        // Each bad file must give exactly one failure report, and that report must name the file.
        ASSERT_EQ (recorder.failedLoads.size(), 1u) << c.what;
        EXPECT_EQ (recorder.failedLoads[0].file, source) << c.what;
        EXPECT_TRUE (recorder.failedLoads[0].reason.contains (c.reason)) << c.what << ": " << recorder.failedLoads[0].reason;
    }

    // No file named at all: nothing to load and nothing to tell.
    recorder.failedLoads.clear();
    // An empty File and an empty name both count as no request: they give no event and no report.
    manager().loadPresetFile (juce::File());
    manager().loadUserPreset ({});
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_TRUE (recorder.failedLoads.empty());
}

TEST_F (PresetTest, LoadsAskedForByNameTellWhyTheyFailedWhileSteppingPassesBrokenFilesQuietly)
{
    const auto alpha = writeFile (presetFile ("Alpha"), presetDocument ("currentPreset=\"Alpha\"", "  <PARAM id=\"Drive\" value=\"1.0\"/>\r\n"));
    const auto broken = writeFile (presetFile ("Broken"), "not a <preset");
    writeFile (presetFile ("Zulu"), presetDocument ("currentPreset=\"Zulu\"", "  <PARAM id=\"Drive\" value=\"2.0\"/>\r\n"));
    manager().loadUserPreset ("Alpha");

    // "Broken" sorts between the two: the steps pass it both ways without a word.
    recorder.events.clear();
    // Broken sorts between Alpha and Zulu, and stepping in either direction passes it without a
    // failure report.
    manager().loadNextPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "Zulu");
    manager().loadPreviousPreset();
    EXPECT_EQ (manager().getCurrentPreset(), "Alpha");
    EXPECT_TRUE (recorder.failedLoads.empty());

    const auto drive = parameterValue ("Drive");
    const auto stateBefore = state();
    // Expects exactly one report, for the given file and with the given reason, and no other
    // change; it then clears the report for the next step.
    const auto expectFailure = [&] (const char* what, const juce::File& file, const char* reason)
    {
        ASSERT_EQ (recorder.failedLoads.size(), 1u) << what;
        EXPECT_EQ (recorder.failedLoads[0].file, file) << what;
        EXPECT_TRUE (recorder.failedLoads[0].reason.contains (reason)) << what << ": " << recorder.failedLoads[0].reason;
        EXPECT_TRUE (state() == stateBefore) << what;
        EXPECT_EQ (manager().getCurrentPreset(), "Alpha") << what;
        EXPECT_EQ (parameterValue ("Drive"), drive) << what;
        recorder.failedLoads.clear();
    };

    recorder.events.clear();
    manager().loadUserPreset ("Broken");
    expectFailure ("a user preset chosen by name", broken, "does not hold a complete preset");

    writeFile (alpha, "");
    // reloadCurrentPreset reads Alpha's file again, so emptying that file makes the reload fail.
    manager().reloadCurrentPreset();
    expectFailure ("a reload of a file emptied since", alpha, "the file is empty");

    ASSERT_TRUE (alpha.deleteFile());
    manager().reloadCurrentPreset();
    expectFailure ("a reload of a file deleted since", alpha, "does not exist");

    // No load in this test after the steps, whether chosen by name or reloaded, sent any event.
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (PresetTest, ADocumentWithoutParametersIsAppliedAndKeepsEveryParameter)
{
    setParameter ("Drive", 30.0f);
    setParameter ("Density", 100.0f);
    setParameter ("Mono Bass", 1.0f);

    // The root attributes alone are applied: the name changes, while parameters absent from the
    // document keep their values.
    manager().loadPresetFile (writeFile (presetFile ("Empty"), presetDocument (rootAttributes, {})));

    // Three events are expected, starting, replaced and changed, as for any applied load.
    ASSERT_EQ (recorder.events.size(), 3u);
    EXPECT_EQ (manager().getCurrentPreset(), "Empty");
    EXPECT_EQ (parameterValue ("Drive"), 30.0f);
    EXPECT_EQ (parameterValue ("Density"), 100.0f);
    EXPECT_EQ (parameterValue ("Mono Bass"), 1.0f);
}

TEST_F (PresetTest, LayoutCarriesNoMeaning)
{
    // The written form and three others: attributes and children reordered with LF line ends,
    // everything on one line, and a surplus parameter that names nothing.
    const juce::String variants[] = {
        presetDocument (rootAttributes, heavyParams),
        "<?xml version=\"1.0\"?>\n<TARSINER9s_PRESET levelsToggleB=\"0\" currentPreset=\"Other\" version=\"0.1\">\n"
        "<PARAM value=\"-0.0\" id=\"LUFS Drive\"/>\n<PARAM value=\"-1\" id=\"Highs\"/>\n<PARAM id=\"Drive\" value=\"31.0\"/>\n"
        "<PARAM id=\"Density\" value=\"77.0\"/>\n<PARAM id=\"Tarsine Bass\" value=\"1.0\"/>\n</TARSINER9s_PRESET>\n",
        "<TARSINER9s_PRESET currentPreset=\"Other\"><PARAM id=\"Tarsine Bass\" value=\"1\"/><PARAM id=\"Density\" value=\"77\"/>"
        "<PARAM id=\"Drive\" value=\"31\"/><PARAM id=\"Highs\" value=\"-1\"/><PARAM id=\"LUFS Drive\" value=\"-0\"/></TARSINER9s_PRESET>",
        presetDocument (rootAttributes, heavyParams + "  <PARAM id=\"Unknown\" value=\"5.0\"/>\r\n"),
    };

    for (const auto& text : variants)
    {
        // Each pass first pushes the five parameters away from the expected values, so a variant
        // that changed nothing would fail.
        setParameter ("Tarsine Bass", 0.0f);
        setParameter ("Density", 0.0f);
        setParameter ("Drive", 0.0f);
        setParameter ("Highs", 6.0f);
        setParameter ("LUFS Drive", 5.0f);

        manager().loadPresetFile (writeFile (presetFile ("Variant"), text));

        EXPECT_EQ (parameterValue ("Tarsine Bass"), 1.0f) << text;
        // Density 77 snaps to 75 in every layout.
        EXPECT_EQ (parameterValue ("Density"), 75.0f) << text;
        EXPECT_EQ (parameterValue ("Drive"), 31.0f) << text;
        EXPECT_EQ (parameterValue ("Highs"), -1.0f) << text;
        EXPECT_EQ (parameterValue ("LUFS Drive"), 0.0f) << text;
        // The name always comes from the file, "Variant", and never from the document's "Other".
        EXPECT_EQ (manager().getCurrentPreset(), "Variant");
    }
}

TEST_F (PresetTest, AParameterEntryWithoutValueOrWithANonNumberTakesTheDefault)
{
    setParameter ("Drive", 10.0f);
    setParameter ("Detail", 90.0f);
    setParameter ("Lows", 3.0f);

    // The three entries are one with no value, one holding NaN and one holding negative infinity.
    manager().loadPresetFile (writeFile (presetFile ("Odd"),
                                         presetDocument (rootAttributes,
                                                         "  <PARAM id=\"Drive\"/>\r\n"
                                                         "  <PARAM id=\"Detail\" value=\"nan\"/>\r\n"
                                                         "  <PARAM id=\"Lows\" value=\"-inf\"/>\r\n")));

    // Drive 25 and Detail 33 match the default_-16LUFS row, and Lows lands on -6.
    EXPECT_EQ (parameterValue ("Drive"), 25.0f);
    EXPECT_EQ (parameterValue ("Detail"), 33.0f);
    EXPECT_EQ (parameterValue ("Lows"), -6.0f);
}

TEST_F (PresetTest, TheManagerFollowsAStateTreeThatTheHostExchanges)
{
    auto restored = state().createCopy();
    restored.setProperty (StateProperties::currentPreset, "FromProject", nullptr);
    restored.setProperty (StateProperties::isDefaultPreset, false, nullptr);
    // replaceState swaps in a new tree; the manager must read from and write to that tree from
    // then on.
    apvts().replaceState (restored);

    EXPECT_EQ (manager().getCurrentPreset(), "FromProject");
    EXPECT_FALSE (manager().isCurrentPresetDefault());

    // Writes through the bindings land in the new tree.
    manager().loadDefaultPreset ("Low_-10LUFS");
    // The load's writes reach the tree that was swapped in above.
    EXPECT_EQ (property (StateProperties::currentPreset).toString(), "Low_-10LUFS");
    EXPECT_TRUE (static_cast<bool> (property (StateProperties::isDefaultPreset)));
}

TEST_F (PresetTest, AnyNumberOfListenersHearEachLoadInTheOrderTheyWereAdded)
{
    std::vector<juce::String> order;

    struct Named : PresetManager::Listener
    {
        Named (std::vector<juce::String>& o, juce::String n) : sink (o), name (std::move (n)) {}
        void presetChanged (const juce::String&) override { sink.push_back (name); }
        std::vector<juce::String>& sink;
        juce::String name;
    };

    Named first (order, "first"), second (order, "second");
    manager().addListener (&first);
    manager().addListener (&second);
    // A second add of the same listener and an add of a null pointer must both be ignored.
    manager().addListener (&first);
    manager().addListener (nullptr);

    manager().loadDefaultPreset ("Low_-10LUFS");
    manager().removeListener (&first);
    manager().loadDefaultPreset ("Low_-16LUFS");
    manager().removeListener (&second);

    // "first" hears only the first load and "second" hears both; the duplicate add produced no
    // extra "first" entry.
    const std::vector<juce::String> expected { "first", "second", "second" };
    EXPECT_EQ (order, expected);
}
