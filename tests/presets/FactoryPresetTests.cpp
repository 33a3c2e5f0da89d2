/*
 * Checks the factory presets stored in the program against a table of the values each one should
 * leave in the parameters. One test compares the table's name order with the manager's list.
 * Another re-serialises every stored document, demands byte-identical text and checks its root
 * properties. A parameterised test loads each preset from a state pushed away from it, then checks
 * the values, the preset name, the version and the listener's last event. Further tests cover the
 * tree keeping snapped values, exact-name lookup, and a stored version lasting until a save.
 */
#include "PresetTestSupport.h"
#include "presets/PresetStaticData.h"
#include "processor/ParameterTable.h"
#include "processor/StateProperties.h"

namespace
{
// What each factory preset leaves in the parameters, after the parameters have snapped the
// stored values to their intervals. Columns in parameter table order: Drive, Freeze Gate
// Threshold, Density, Detail, Lows, Highs, Tarsine Bass, Gate to Zero, LUFS Target, LUFS Drive,
// AES Loudness Mode, 60 second Window, True Peak dBFS, Master Out, CODEC, Mono Bass.
struct FactoryPresetCase
{
    const char* name;
    // Holds one value per parameter, indexed the way parameterIds is, so column i is checked
    // against parameterIds[i].
    float values[numParameters];
};

// Rows are in the order the manager must list the names, so the array doubles as the expected name
// list.
const FactoryPresetCase factoryPresetCases[] = {
    { "Heavy_-10LUFS",            { 25.0f, -55.0f, 75.0f, 40.0f, 2.0f, 0.5f, 0, 1, -10.0f, 0.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "Heavy_-16LUFS",            { 25.0f, -55.0f, 75.0f, 40.0f, 2.0f, 0.5f, 0, 1, -16.0f, 0.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "Hi_Energy_-10LUFS",        { 25.0f, -55.0f, 75.0f, 76.0f, 2.0f, -0.5f, 1, 1, -10.0f, 0.0f, 0, 1, -1.0f, 0.0f, 0, 0 } },
    { "Hi_Energy_-16LUFS",        { 25.0f, -55.0f, 75.0f, 76.0f, 2.0f, -0.5f, 1, 1, -16.0f, 0.0f, 0, 1, -1.0f, 0.0f, 0, 0 } },
    { "Light_-10LUFS",            { 21.5f, -60.0f, 25.0f, 8.0f, 0.0f, -1.0f, 0, 1, -10.0f, -1.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "Light_-16LUFS",            { 21.5f, -60.0f, 25.0f, 8.0f, 0.0f, -1.0f, 0, 1, -16.0f, -1.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "Low_-10LUFS",              { 25.0f, -55.0f, 25.0f, 33.0f, 0.0f, 0.0f, 0, 1, -10.0f, -5.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "Low_-16LUFS",              { 25.0f, -55.0f, 25.0f, 33.0f, 0.0f, 0.0f, 0, 1, -16.0f, -5.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "Medium_-10LUFS",           { 20.0f, -55.0f, 50.0f, 10.0f, 0.5f, -1.0f, 0, 1, -10.0f, 0.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "Medium_-16LUFS",           { 20.0f, -55.0f, 50.0f, 10.0f, 0.5f, -1.0f, 0, 1, -16.0f, 0.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "QX_Smooth_-10LUFS",        { 22.5f, -53.0f, 25.0f, 50.0f, 0.0f, 0.0f, 1, 0, -10.0f, 0.0f, 0, 1, -1.0f, 0.0f, 0, 0 } },
    { "QX_Smooth_-16LUFS",        { 22.5f, -53.0f, 25.0f, 50.0f, 0.0f, 0.0f, 1, 0, -16.0f, 0.0f, 0, 1, -1.0f, 0.0f, 0, 0 } },
    { "TalkShow_Hot_-10LUFS",     { 27.0f, -53.0f, 75.0f, 38.0f, 0.5f, 0.0f, 0, 1, -10.0f, 0.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "TalkShow_Hot_-16LUFS",     { 27.0f, -53.0f, 75.0f, 38.0f, 0.5f, 0.0f, 0, 1, -16.0f, 0.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
    { "TalkShow_Natural_-10LUFS", { 21.0f, -53.0f, 50.0f, 51.0f, 0.0f, -1.5f, 0, 1, -10.0f, 0.0f, 0, 1, -1.0f, 0.0f, 0, 0 } },
    { "TalkShow_Natural_-16LUFS", { 21.0f, -53.0f, 50.0f, 51.0f, 0.0f, -1.5f, 0, 1, -16.0f, 0.0f, 0, 1, -1.0f, 0.0f, 0, 0 } },
    { "default_-16LUFS",          { 25.0f, -55.0f, 50.0f, 33.0f, 0.0f, 0.0f, 0, 1, -16.0f, 0.0f, 0, 0, -1.0f, 0.0f, 0, 0 } },
};

// Lets googletest print a failing case by its preset name instead of its raw bytes.
void PrintTo (const FactoryPresetCase& c, std::ostream* os)
{
    *os << c.name;
}

class FactoryPresetLoad : public PresetTest, public ::testing::WithParamInterface<FactoryPresetCase> {};
} // namespace

TEST_F (PresetTest, FactoryNamesAreSortedByCodePointWithSmallLettersAfterCapitals)
{
    juce::StringArray expected;

    for (const auto& c : factoryPresetCases)
        expected.add (c.name);

    // Equality needs the same order, which makes this a check of code point sorting: "default_"
    // comes last because 'd' sorts after every capital letter.
    EXPECT_EQ (PresetManager::getDefaultPresetNames(), expected);
}

TEST_F (PresetTest, EveryFactoryDocumentIsLaidOutAsThePresetWriterWritesIt)
{
    for (const auto& [name, text] : defaultPresets)
    {
        const auto xml = juce::XmlDocument::parse (juce::String (text));
        ASSERT_NE (xml, nullptr) << name;

        juce::MemoryOutputStream rewritten;
        // Parsing the text, converting it to a ValueTree and writing it back with default
        // formatting must give the stored text byte for byte.
        juce::ValueTree::fromXml (*xml).createXml()->writeTo (rewritten, {});
        EXPECT_EQ (rewritten.toString(), juce::String (text)) << name;

        const auto tree = juce::ValueTree::fromXml (*xml);
        EXPECT_EQ (tree.getType(), StateProperties::treeType) << name;
        // The stored currentPreset must equal the key the document is stored under, and the stored
        // directory must be empty.
        EXPECT_EQ (tree[StateProperties::currentPreset].toString(), name);
        EXPECT_EQ (tree[StateProperties::currentPresetDirectory].toString(), juce::String());
        // The document must hold one child element per parameter.
        EXPECT_EQ (tree.getNumChildren(), numParameters) << name;
    }
}

TEST_P (FactoryPresetLoad, SetsTheSnappedValuesAndNamesTheFactoryPreset)
{
    const auto& expected = GetParam();

    // Start every parameter away from the value the preset should give it.
    for (int i = 0; i < numParameters; ++i)
    {
        auto* parameter = apvts().getParameter (parameterIds[i]);
        // Moves each parameter to the normalised end farther from its target: a target at 0.3
        // starts at 1.0 and one at 0.7 starts at 0.0, so a load that skipped a parameter would
        // show.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (expected.values[i]) < 0.5f ? 1.0f : 0.0f);
    }

    // A non-empty directory and a cleared default flag are set first so the test can show that the
    // load resets both.
    state().setProperty (StateProperties::currentPresetDirectory, "/somewhere/else.tprst", nullptr);
    state().setProperty (StateProperties::isDefaultPreset, false, nullptr);

    manager().loadDefaultPreset (expected.name);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (parameterValue (parameterIds[i]), expected.values[i], 1.0e-4f) << expected.name << " " << parameterIds[i];

    EXPECT_TRUE (manager().isCurrentPresetDefault());
    EXPECT_EQ (manager().getCurrentPreset(), juce::String (expected.name));
    EXPECT_EQ (property (StateProperties::version).toString(), "0.5.39");
    EXPECT_EQ (property (StateProperties::currentPresetDirectory).toString(), juce::String());
    // Only the last recorded event is checked; it must be the change notice carrying the preset's
    // name.
    EXPECT_EQ (recorder.events.back(), "changed:" + juce::String (expected.name));
}

INSTANTIATE_TEST_SUITE_P (AllFactoryPresets, FactoryPresetLoad, ::testing::ValuesIn (factoryPresetCases),
                          [] (const auto& testInfo)
                          {
                              // googletest names allow only letters, digits and underscores, so
                              // "-10LUFS" becomes "minus10LUFS"; the underscores in the preset
                              // names already pass.
                              return juce::String (testInfo.param.name).replace ("-", "minus").toStdString();
                          });

TEST_F (PresetTest, TheStateWritesBackTheSnappedDensity)
{
    manager().loadDefaultPreset ("Heavy_-10LUFS");

    const auto density = state().getChildWithProperty ("id", "Density");
    ASSERT_TRUE (density.isValid());
    // The table's 75 for Density is a snapped value; the tree child must hold that number, so the
    // state saved next agrees with the parameter.
    EXPECT_EQ (static_cast<double> (density["value"]), 75.0);
}

TEST_F (PresetTest, AnUnknownOrWronglyCasedFactoryNameDoesNothing)
{
    setParameter ("Drive", 30.0f);

    // Lookup is by exact name: a different case, a trailing space, the empty name and an unknown
    // name each find nothing.
    for (const auto* name : { "heavy_-10LUFS", "Heavy_-10LUFS ", "", "Nonexistent" })
        manager().loadDefaultPreset (name);

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (parameterValue ("Drive"), 30.0f);
    // Nothing has moved: there are no events, Drive keeps 30, and the name stays default_-16LUFS,
    // the one the fixture starts with.
    EXPECT_EQ (manager().getCurrentPreset(), "default_-16LUFS");
}

TEST_F (PresetTest, AFactoryDocumentsVersionStaysUntilASaveWritesTheProgramVersion)
{
    manager().loadDefaultPreset ("Light_-16LUFS");
    EXPECT_EQ (property (StateProperties::version).toString(), "0.5.39");

    manager().savePreset ("Mine", presetFile ("Mine"));
    // Saving stamps the build's version string and clears the default flag, because the saved
    // preset is a user file.
    EXPECT_EQ (property (StateProperties::version).toString(), JucePlugin_VersionString);
    EXPECT_FALSE (manager().isCurrentPresetDefault());
}
