/*
 * Fuzzes the preset loader with randomly edited factory documents. mutate makes one of six kinds
 * of edit, and mutatedFactoryPreset applies one to four of them to a randomly chosen stored
 * preset. The first test loads 3000 such files and requires every parameter to stay finite and
 * within its range, whether or not the load was applied. The second adds a damaged byte sequence
 * to about a third of the files and requires those never to be applied; for every applied load it
 * also checks that the saved state rebuilds the same parameters and name in a fresh processor.
 */
#include "PresetTestSupport.h"
#include "presets/PresetStaticData.h"
#include "processor/ParameterTable.h"
#include "tests/processor/ProcessorFixture.h"

#include <cmath>

namespace
{
// Replacement value texts: non-finite, very large, tiny, malformed, padded and empty numbers.
const char* const valueTokens[] = { "nan", "NaN", "-nan", "inf", "-inf", "1e40", "-1e40", "1e-45", "abc", "",
                                    "77", "-0.0", "0x10", "3.4028236e38", " 12 ", "1,5", "--1", "+5", "1e", "." };

// One random edit of a document: a value replaced by an odd token, bytes cut out, random bytes
// put in, a line dropped or repeated, or the root tag's case changed.
juce::String mutate (const juce::String& text, juce::Random& random)
{
    switch (random.nextInt (6))
    {
        case 0:
        {
            // Searches for the next value attribute from a random character position; when none
            // follows that point the text comes back unchanged.
            auto start = text.indexOf (random.nextInt (juce::jmax (1, text.length())), "value=\"");
            if (start < 0)
                return text;
            // 7 is the length of value=", so start lands on the first character of the old value,
            // and everything up to the next quote is replaced.
            start += 7;
            const auto end = text.indexOf (start, "\"");
            return text.substring (0, start) + valueTokens[random.nextInt (juce::numElementsInArray (valueTokens))]
                 + text.substring (end);
        }
        case 1:
        {
            const auto start = random.nextInt (juce::jmax (1, text.length()));
            // Removes 0 to 39 characters from a random position; a cut running past the end simply
            // leaves an empty tail.
            return text.substring (0, start) + text.substring (start + random.nextInt (40));
        }
        case 2:
        {
            juce::String noise;
            // Inserts up to seven characters with code points from 1 to 0x24F, so never a NUL but
            // often a non-ASCII character.
            for (int i = random.nextInt (8); --i >= 0;)
                noise << juce::String::charToString (static_cast<juce::juce_wchar> (random.nextInt ({ 1, 0x250 })));
            const auto at = random.nextInt (juce::jmax (1, text.length()));
            return text.substring (0, at) + noise + text.substring (at);
        }
        case 3:
        {
            auto lines = juce::StringArray::fromLines (text);
            const auto line = random.nextInt (juce::jmax (1, lines.size()));
            if (random.nextBool())
                lines.remove (line);
            else
                lines.insert (line, lines[line]);
            // The lines are rejoined with CRLF, whatever line ends the original used.
            return lines.joinIntoString ("\r\n");
        }
        case 4:
            // Changes only the case of the root tag, which turns the document into another
            // document type.
            return text.replace ("TARSINER9s_PRESET", random.nextBool() ? "tarsiner9s_preset" : "TARSINER9S_PRESET");
        default:
            // Prefixes a random integer to every value: with -37, value="25.0" becomes
            // value="-3725.0", which is still a number but far out of range.
            return text.replace ("value=\"", "value=\"" + juce::String (random.nextInt ({ -1000, 1000 })));
    }
}

// A factory preset with one to four random edits.
juce::String mutatedFactoryPreset (juce::Random& random)
{
    // std::next steps to a randomly chosen entry of defaultPresets; the entry count is cast to int
    // because that is what nextInt takes.
    auto text = juce::String (std::next (defaultPresets.begin(), random.nextInt (static_cast<int> (defaultPresets.size())))->second);

    for (int edits = 1 + random.nextInt (4); --edits >= 0;)
        text = mutate (text, random);

    return text;
}
} // namespace

TEST_F (PresetTest, MutatedDocumentsNeverLeaveAParameterOutOfRangeOrNotFinite)
{
    // The fixed seed makes every run edit the same documents, so a failure can be reproduced from
    // the text it prints.
    juce::Random random (20261214);
    const auto file = presetFile ("Fuzzed");
    int applied = 0;

    for (int round = 0; round < 3000; ++round)
    {
        const auto text = mutatedFactoryPreset (random);

        writeFile (file, text);
        recorder.events.clear();
        manager().loadPresetFile (file);
        // A load counts as applied when the listener recorded any event at all.
        applied += recorder.events.empty() ? 0 : 1;

        for (int i = 0; i < numParameters; ++i)
        {
            const auto value = parameterValue (parameterIds[i]);
            const auto& range = parameterRanges[i];
            ASSERT_TRUE (std::isfinite (value)) << text;
            ASSERT_GE (value, range.start) << parameterIds[i] << "\n" << text;
            ASSERT_LE (value, range.end) << parameterIds[i] << "\n" << text;

            // The normalised value the host sees gets its own 0 to 1 check, separate from the
            // check on the plain value.
            const auto& normalised = apvts().getParameter (parameterIds[i])->getValue();
            ASSERT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << parameterIds[i] << "\n" << text;
        }
    }

    // The mutations are mild enough that many documents are still accepted.
    EXPECT_GT (applied, 300);
}

// A loaded preset becomes the state the host saves next, so that state must load back into a
// fresh instance with the same parameters and preset name. Text that is not shortest-form
// UTF-8 (overlong markup, surrogates, more than U+10FFFF, cut sequences) is never applied.
TEST_F (PresetTest, EveryAppliedPresetLeavesAStateThatLoadsBack)
{
    static const std::string brokenPieces[] = { "\xc0\xbc" "a>", "\xc0\xa2", "\xe0\x80\xbc", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\xff" };
    juce::Random random (20261215);
    const auto file = presetFile ("Fuzzed");
    int applied = 0;

    for (int round = 0; round < 600; ++round)
    {
        const auto text = mutatedFactoryPreset (random);

        auto bytes = text.toStdString();
        // About one document in three gets a damaged piece inserted at a random byte offset, where
        // the end of the text is also a possible offset.
        const bool broken = random.nextInt (3) == 0;

        if (broken)
            bytes.insert ((size_t) random.nextInt ((int) bytes.size() + 1),
                          brokenPieces[random.nextInt (juce::numElementsInArray (brokenPieces))]);

        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        recorder.events.clear();
        manager().loadPresetFile (file);

        if (recorder.events.empty())
            continue;

        // A document holding a damaged piece must have been refused, so an applied load of one
        // fails the test.
        ASSERT_FALSE (broken) << bytes;
        ++applied;

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        auto fresh = makeProcessor();
        // A new processor loads the saved state; every parameter and the preset name must then
        // match the running instance.
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());

        for (int row = 0; row < numParameters; ++row)
            ASSERT_EQ (rawValue (*fresh, row), parameterValue (parameterIds[row])) << parameterIds[row] << "\n" << bytes;

        ASSERT_EQ (fresh->parameters.state.getProperty ("currentPreset").toString(), manager().getCurrentPreset()) << bytes;
    }

    EXPECT_GT (applied, 50);
}
