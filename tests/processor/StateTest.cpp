#include "SmallStackThread.h"
#include "StateBlocks.h"
#include "presets/PresetStaticData.h"
#include "processor/StateBlock.h"

#include <cstring>
#include <random>

namespace
{
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

std::string repeated (const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The state of an instance with Drive at 30 and the preset name "Base", as text.
std::string baseStateText()
{
    auto source = makeProcessor();
    setRawValue (*source, 0, 30.0f);
    source->parameters.state.setProperty ("currentPreset", "Base", nullptr);
    return textOf (stateOf (*source));
}

std::string insertedAfter (std::string text, const std::string& marker, const std::string& insertion)
{
    const auto at = text.find (marker);
    EXPECT_NE (at, std::string::npos) << marker;
    return text.insert (at + marker.size(), insertion);
}

std::string insertedBefore (std::string text, const std::string& marker, const std::string& insertion)
{
    const auto at = text.rfind (marker);
    EXPECT_NE (at, std::string::npos) << marker;
    return text.insert (at, insertion);
}

// Applies the text to an instance whose Drive is 12 and tells whether the state took it: a
// refused text leaves the whole state as it was. A taken one must load back into a fresh
// instance with the same parameters and preset name.
bool takesState (const std::string& text)
{
    auto p = makeProcessor();
    setRawValue (*p, 0, 12.0f);
    const auto before = stateOf (*p);
    applyState (*p, blockFromBytes (text));
    const auto after = stateOf (*p);

    if (after == before)
        return false;

    auto fresh = makeProcessor();
    applyState (*fresh, after);

    for (int row = 0; row < numParameters; ++row)
        EXPECT_EQ (rawValue (*fresh, row), rawValue (*p, row)) << parameterIds[row];

    EXPECT_EQ (fresh->parameters.state.getProperty ("currentPreset").toString(),
               p->parameters.state.getProperty ("currentPreset").toString());
    return true;
}

struct TextCase
{
    std::string label;
    std::string text;
    bool accepted;
};

void expectTaken (const std::vector<TextCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (takesState (c.text), c.accepted) << c.label;
}

juce::uint32 lengthField (const juce::MemoryBlock& block)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
}
} // namespace

TEST (State, FreshInstanceStoresTheNinePropertiesWithDefaultsAndSixteenParams)
{
    auto p = makeProcessor();
    const auto block = stateOf (*p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "TARSINER9s_PRESET");
    EXPECT_EQ (xml->getStringAttribute ("version"), JucePlugin_VersionString);
    EXPECT_EQ (xml->getStringAttribute ("currentPreset"), "default_-16LUFS");
    EXPECT_TRUE (xml->hasAttribute ("currentPresetDirectory"));
    EXPECT_EQ (xml->getStringAttribute ("currentPresetDirectory"), "");
    EXPECT_TRUE (xml->getBoolAttribute ("isDefaultPreset"));
    EXPECT_EQ (xml->getDoubleAttribute ("sizeRatio"), 1.0);
    EXPECT_EQ (xml->getIntAttribute ("selectedTab", -1), 0);
    EXPECT_FALSE (xml->getBoolAttribute ("bypassToggle", true));
    EXPECT_FALSE (xml->getBoolAttribute ("levelsToggleA", true));
    EXPECT_TRUE (xml->getBoolAttribute ("levelsToggleB", false));
    EXPECT_EQ (xml->getNumChildElements(), numParameters);

    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params += child->hasAttribute ("id") && child->hasAttribute ("value") ? 1 : 0;
    EXPECT_EQ (params, numParameters);
}

TEST (State, BlockHasTheMagicASingleLineDocumentAndALengthOfSizeMinus9)
{
    auto p = makeProcessor();
    const auto block = stateOf (*p);
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (lengthField (block), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (bytes + 8, (size_t) lengthField (block));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TARSINER9s_PRESET "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
}

TEST (State, RoundTripRestoresParametersBypassAndHandsTheDriveGainOver)
{
    auto source = makeProcessor();
    setRawValue (*source, 0, 30.0f);
    source->setBypass (true);
    const auto block = stateOf (*source);

    auto target = makeProcessor();
    target->prepareToPlay (48000.0, 64);
    applyState (*target, block);

    EXPECT_FLOAT_EQ (rawValue (*target, 0), 30.0f);
    EXPECT_TRUE (target->bypassed.load());
    EXPECT_TRUE ((bool) target->parameters.state.getProperty ("bypassToggle"));
    EXPECT_EQ (target->engine.state.driveGain.load(), (double) std::pow (10.0f, 30.0f * 0.05f));
}

// The state reader checks the document's shape before the framework parses it; that check must
// still let through everything a real state carries: names and folders in any script, markup
// characters escaped in values, and a distinct value for each property.
TEST (State, RealStatesWithAnyTextInTheirValuesStillRoundTrip)
{
    const juce::String names[] = {
        juce::String::fromUTF8 ("Fr\xc3\xbchschicht \xe2\x80\x93 Nachrichten"),
        juce::String::fromUTF8 ("\xe6\x94\xbe\xe9\x80\x81 \xf0\x9f\x8e\x99"),
        "A <b> & \"quoted\" 'name' > 1",
        "tab\tand\nnew line",
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        auto source = makeProcessor();
        setRawValue (*source, 0, 12.0f);
        source->parameters.state.setProperty ("currentPreset", name, nullptr);
        source->parameters.state.setProperty ("currentPresetDirectory", "/home/" + name + "/Presets", nullptr);
        const auto block = stateOf (*source);

        auto target = makeProcessor();
        applyState (*target, block);

        EXPECT_EQ (target->parameters.state.getProperty ("currentPreset").toString(), name);
        EXPECT_EQ (target->parameters.state.getProperty ("currentPresetDirectory").toString(), "/home/" + name + "/Presets");
        EXPECT_FLOAT_EQ (rawValue (*target, 0), 12.0f);
    }
}

TEST (State, RestoredValuesSnapAndMissingEntriesGetDefaults)
{
    // A lower-case root, Density 77 (snaps to 75), no PARAM for Drive and no levelsToggleB.
    const auto block = blockFromXml (
        "<tarsiner9s_preset bypassToggle=\"1\" levelsToggleA=\"1\">"
        "<PARAM id=\"Density\" value=\"77\"/><PARAM id=\"Master Out\" value=\"-6\"/>"
        "</tarsiner9s_preset>");

    auto p = makeProcessor();
    setRawValue (*p, 0, 10.0f);
    applyState (*p, block);

    EXPECT_FLOAT_EQ (rawValue (*p, 2), 75.0f);
    EXPECT_FLOAT_EQ (rawValue (*p, 13), -6.0f);
    EXPECT_FLOAT_EQ (rawValue (*p, 0), 25.0f);
    EXPECT_TRUE (p->bypassed.load());
    EXPECT_TRUE ((bool) p->parameters.state.getProperty ("levelsToggleA"));
    EXPECT_TRUE ((bool) p->parameters.state.getProperty ("levelsToggleB"));
    EXPECT_EQ (p->parameters.state.getProperty ("version").toString(), JucePlugin_VersionString);
    EXPECT_NEAR (p->engine.state.masterOutGain.load(), 0.501187, 1.0e-6);

    // The next stored state carries the tree's own type again.
    const auto stored = stateOf (*p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (stored.getData(), (int) stored.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TARSINER9s_PRESET");
}

TEST (State, BlocksThatAreNotOurStateChangeNothing)
{
    auto reference = makeProcessor();
    setRawValue (*reference, 0, 30.0f);
    auto good = stateOf (*reference);

    auto withLength = [&] (juce::uint32 length)
    {
        auto copy = good;
        static_cast<juce::uint32*> (copy.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return copy;
    };

    struct Case { const char* name; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "eight bytes", juce::MemoryBlock (good.getData(), 8) });
    cases.push_back ({ "zero length", withLength (0) });
    cases.push_back ({ "top bit length", withLength (0x80000010u) });
    cases.push_back ({ "other root", blockFromXml ("<OTHER_PRESET><PARAM id=\"Drive\" value=\"5\"/></OTHER_PRESET>") });
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    cases.push_back ({ "wrong magic", wrongMagic });
    cases.push_back ({ "truncated text", juce::MemoryBlock (good.getData(), good.getSize() / 2) });

    // Cut between two attributes of the root's start tag: the framework's parser takes what is
    // there as a whole element without children.
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) lengthField (good));
    cases.push_back ({ "cut inside the root's start tag",
                       blockFromText (goodText.upToFirstOccurrenceOf (" sizeRatio=", false, false)) });

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setRawValue (*p, 0, 12.0f);
        p->setBypass (true);
        applyState (*p, c.block);
        EXPECT_FLOAT_EQ (rawValue (*p, 0), 12.0f) << c.name;
        EXPECT_TRUE (p->bypassed.load()) << c.name;
        EXPECT_EQ (p->parameters.state.getType().toString(), "TARSINER9s_PRESET") << c.name;
    }
}

TEST (State, LengthFieldIsHonouredWhenShorterAndCutWhenLonger)
{
    auto reference = makeProcessor();
    setRawValue (*reference, 0, 30.0f);
    auto good = stateOf (*reference);
    const auto length = lengthField (good);

    // A huge length field reads only the bytes present, so the state still applies.
    auto longer = good;
    static_cast<juce::uint32*> (longer.getData())[1] = juce::ByteOrder::swapIfBigEndian (0x7fffffffu);
    auto p = makeProcessor();
    applyState (*p, longer);
    EXPECT_FLOAT_EQ (rawValue (*p, 0), 30.0f);

    // A length that stops inside the document leaves text that does not parse.
    auto shorter = good;
    static_cast<juce::uint32*> (shorter.getData())[1] = juce::ByteOrder::swapIfBigEndian (length - 20);
    auto q = makeProcessor();
    applyState (*q, shorter);
    EXPECT_FLOAT_EQ (rawValue (*q, 0), 25.0f);
}

TEST (State, FuzzedBlocksNeverCrashAndLeaveAUsableInstance)
{
    auto reference = makeProcessor();
    setRawValue (*reference, 2, 75.0f);
    const auto good = stateOf (*reference);

    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 128);
    std::mt19937 random (20261214);

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;

        switch (round % 3)
        {
            case 0: // random bytes, sometimes with the right magic and a random length
            {
                block.setSize ((size_t) (random() % 64));
                for (size_t i = 0; i < block.getSize(); ++i)
                    block[i] = (char) random();
                if (block.getSize() >= 8 && random() % 2 == 0)
                    block.copyFrom ("VC2!", 0, 4);
                break;
            }
            case 1: // a good block with bytes flipped
            {
                block = good;
                for (int flips = 1 + (int) (random() % 8); flips > 0; --flips)
                    block[random() % block.getSize()] = (char) random();
                break;
            }
            default: // a good block cut short, with a random length field
            {
                block = juce::MemoryBlock (good.getData(), (size_t) (random() % good.getSize()));
                if (block.getSize() >= 8)
                    static_cast<juce::uint32*> (block.getData())[1] = (juce::uint32) random();
                break;
            }
        }

        p->setStateInformation (block.getData(), (int) block.getSize());
    }

    applyState (*p, good);
    EXPECT_FLOAT_EQ (rawValue (*p, 2), 75.0f);
    EXPECT_EQ (p->parameters.state.getType().toString(), "TARSINER9s_PRESET");

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
}

TEST (State, SetLevelsPostMirrorsIntoBothPanelsProperties)
{
    auto p = makeProcessor();

    for (const bool post : { true, false, true })
    {
        p->setLevelsPost (post);
        EXPECT_EQ (p->levelsPost.load(), post);
        EXPECT_EQ ((bool) p->parameters.state.getProperty ("levelsToggleA"), post);
        EXPECT_EQ ((bool) p->parameters.state.getProperty ("levelsToggleB"), post);
    }
}

TEST (State, NonNumericParameterTextLeavesTheEngineWithFiniteControlValues)
{
    const auto block = blockFromXml (
        "<TARSINER9s_PRESET>"
        "<PARAM id=\"Drive\" value=\"inf\"/><PARAM id=\"Density\" value=\"nan\"/>"
        "<PARAM id=\"Detail\" value=\"-1e999\"/><PARAM id=\"CODEC\" value=\"NaN\"/>"
        "<PARAM id=\"Master Out\" value=\"1e999\"/>"
        "</TARSINER9s_PRESET>");

    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);
    applyState (*p, block);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    const auto& s = p->engine.state;
    for (auto* value : { &s.driveGain, &s.freezeThresholdGain, &s.densityAmount, &s.detailAmount, &s.lowsGain,
                         &s.highsGain, &s.lufsTargetGain, &s.truePeakGain, &s.masterOutGain, &s.codecChoice })
        EXPECT_TRUE (std::isfinite (value->load()));

    const double codec = s.codecChoice.load();
    EXPECT_TRUE (codec >= 0.0 && codec <= 3.0 && codec == std::floor (codec));

    // The parameters the host and the editor see hold numbers too.
    for (int row = 0; row < numParameters; ++row)
        EXPECT_FALSE (std::isnan (rawValue (*p, row))) << parameterIds[row];
}

// The framework's parser recurses once per element level. Nesting hidden from a plain count of
// tags must be refused as surely as plain nesting: after an odd character in a child's tag the
// parser reads the rest of the tag as content, it expands an unknown entity into elements, and it
// expands DTD entities. Each of these documents crashes the framework's parser on this stack.
TEST (State, DeeplyNestedDocumentsAreRefusedOnASmallThreadStack)
{
    constexpr int levels = 100000;
    const std::string root ("TARSINER9s_PRESET");
    const std::string header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const auto deep = repeated ("<a>", levels) + repeated ("</a>", levels);

    const std::pair<const char*, std::string> cases[] = {
        { "plain nesting", deeplyNestedDocument (root, levels).toStdString() },
        { "behind a quotation mark in a child's tag", header + "<" + root + "><b \"" + deep + "\"></b></" + root + ">" },
        { "inside an unknown entity", header + "<" + root + ">&" + deep + ";</" + root + ">" },
        { "behind a comment opened in an entity", header + "<" + root + ">&<b><!--;" + deep + "--></" + root + ">" },
        { "in a DTD entity", "<!DOCTYPE " + root + " [<!ENTITY e \"" + deep + "\">]><" + root + ">&e;</" + root + ">" },
        // C0 BC and C0 A2 are overlong forms of "<" and the quotation mark, which the
        // framework's decoder reads as those characters.
        { "in overlong forms of the opening bracket", header + "<" + root + ">" + repeated ("\xc0\xbc" "a>", levels) + "</" + root + ">" },
        { "behind an overlong quotation mark in an attribute", header + "<" + root + " x=\"\xc0\xa2>" + deep + "\"></" + root + ">" },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        auto p = makeProcessor();
        setRawValue (*p, 0, 12.0f);
        const auto before = stateOf (*p);
        const auto block = blockFromBytes (text);

        ASSERT_TRUE (runOnThreadWithStack (256 * 1024, [&] { applyState (*p, block); }));

        EXPECT_FLOAT_EQ (rawValue (*p, 0), 12.0f);
        EXPECT_TRUE (stateOf (*p) == before);
    }
}

// Text that is not UTF-8 in its shortest form can hide markup from the document check (an
// overlong "<" is a "<" to the framework's decoder), and a character the framework cannot write
// back as UTF-8 would make the next saved state unreadable: each is refused like any unreadable
// block. Characters up to U+10FFFF, written or referenced, still load.
TEST (State, TextThatIsNotShortestFormUtf8IsRefused)
{
    const auto base = baseStateText();
    const auto inName = [&] (const std::string& bytes) { return insertedAfter (base, "currentPreset=\"", bytes); };

    expectTaken ({
        { "overlong <", inName ("\xc0\xbc" "a>"), false },
        { "overlong quotation mark", inName ("\xc0\xa2"), false },
        { "overlong / in three bytes", inName ("\xe0\x80\xaf"), false },
        { "overlong > in four bytes", inName ("\xf0\x80\x80\xbe"), false },
        { "overlong U+007F", inName ("\xc1\xbf"), false },
        { "high surrogate", inName ("\xed\xa0\x80"), false },
        { "low surrogate", inName ("\xed\xbf\xbf"), false },
        { "above U+10FFFF", inName ("\xf4\x90\x80\x80"), false },
        { "lead byte F5", inName ("\xf5\x80\x80\x80"), false },
        { "byte FF", inName ("\xff"), false },
        { "stray continuation byte", inName ("\x80"), false },
        { "cut three-byte sequence", inName ("\xe2\x82"), false },
        { "cut sequence after the root", base + "\xf0\x9f", false },
        { "surrogate as a reference", inName ("&#xD800;"), false },
        { "above U+10FFFF as a reference", inName ("&#1114112;"), false },
        { "reference to U+0000", inName ("&#0;"), false },
        { "reference beyond 32 bits that ends in <", inName ("&#4294967356;"), false },
        { "U+0800", inName ("\xe0\xa0\x80"), true },
        { "U+E000", inName ("\xee\x80\x80"), true },
        { "U+10FFFF", inName ("\xf4\x8f\xbf\xbf"), true },
        { "U+10FFFF as a reference", inName ("&#x10FFFF;"), true },
        { "U+D7FF as a reference", inName ("&#55295;"), true },
    });
}

// The framework's parser keeps every copy of a repeated attribute and the state tree keeps
// both; the parameter takes the first, the state written back the last, so a reload would
// change the setting. A binary attribute ("base64:" before the name) is read as the plain name.
TEST (State, RepeatedAttributesAreRefused)
{
    const auto base = baseStateText();

    expectTaken ({
        { "on a PARAM", insertedBefore (base, "</TARSINER9s_PRESET>", "<PARAM id=\"Drive\" value=\"14\" value=\"-42\"/>"), false },
        { "on the root", insertedAfter (base, "<TARSINER9s_PRESET", " currentPreset=\"Other\""), false },
        { "as a binary attribute beside the plain one",
          insertedBefore (base, "</TARSINER9s_PRESET>", "<PARAM id=\"Drive\" base64:value=\"AAAA\" value=\"14\"/>"), false },
        { "in other elements, once each",
          insertedBefore (base, "</TARSINER9s_PRESET>", "<X value=\"1\"/><X value=\"2\"/>"), true },
    });
}

// Reading and writing back a document takes time that grows with the square of the
// attributes on one element; real states carry about ten on the root and two on each PARAM.
// A load may add the nine properties to the root and a PARAM child for each parameter, and
// the state written afterwards must still be read, so those count as present.
TEST (State, ElementsWithMoreAttributesOrChildrenThanTheBoundsAreRefused)
{
    const auto base = baseStateText();
    const auto attributes = [] (int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return text;
    };
    const auto onRoot = [&] (int count) { return insertedAfter (base, "<TARSINER9s_PRESET", attributes (count)); };
    const auto onChild = [&] (int count)
    {
        return insertedBefore (base, "</TARSINER9s_PRESET>", "<X" + attributes (count) + "/>");
    };
    const auto children = [&] (int count, bool nested)
    {
        const auto empties = repeated ("<E/>", count);
        return insertedBefore (base, "</TARSINER9s_PRESET>", nested ? "<X>" + empties + "</X>" : empties);
    };
    const auto rootRoom = maximumAttributesPerElement - 9;   // beside the nine properties
    const auto childRoom = maximumChildrenPerElement - 16;   // beside the sixteen PARAMs

    // The root without its PARAM children still keeps room for them.
    auto withoutParams = base;
    withoutParams.erase (withoutParams.find ("<PARAM"), withoutParams.rfind ("</") - withoutParams.find ("<PARAM"));

    expectTaken ({
        { "attributes on the root at the bound", onRoot (rootRoom), true },
        { "one more on the root", onRoot (rootRoom + 1), false },
        { "10,000 on the root", onRoot (10000), false },
        { "attributes on a child at the bound", onChild (maximumAttributesPerElement), true },
        { "one more on a child", onChild (maximumAttributesPerElement + 1), false },
        { "children of the root at the bound", children (childRoom, false), true },
        { "one more child of the root", children (childRoom + 1, false), false },
        { "children of the root at the bound, no PARAMs",
          insertedBefore (withoutParams, "</TARSINER9s_PRESET>", repeated ("<E/>", childRoom)), true },
        { "one more, no PARAMs", insertedBefore (withoutParams, "</TARSINER9s_PRESET>", repeated ("<E/>", childRoom + 1)), false },
        { "children of a child at the bound", children (maximumChildrenPerElement, true), true },
        { "one more child of a child", children (maximumChildrenPerElement + 1, true), false },
    });
}

// The time to parse a document, keep it and write it back grows with its elements, its
// attributes, the length of each value (the parser builds a value piece by piece) and the
// length it is written back in; a state written back after a load must still be read.
TEST (State, DocumentsBeyondTheTotalBoundsAreRefused)
{
    const auto base = baseStateText();
    const auto inRoot = [&] (const std::string& content) { return insertedBefore (base, "</TARSINER9s_PRESET>", content); };
    const auto elements = [&] (int count)
    {
        std::string groups;
        for (; count > 0; count -= 201)
            groups += "<G>" + repeated ("<E/>", juce::jmin (count, 201) - 1) + "</G>";
        return inRoot (groups);
    };
    const auto value = [&] (const std::string& piece, int count) { return inRoot ("<X v=\"" + repeated (piece, count) + "\"/>"); };
    const auto attributes = [&] (int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i % 60 == 0 ? (i == 0 ? "<E" : "/><E") : "") + std::string (" a") + std::to_string (i) + "=\"\"";
        return inRoot (text + "/>");
    };
    const auto rootAndParams = 1 + numParameters;
    const auto rootAndParamAttributes = 9 + 2 * numParameters;

    expectTaken ({
        { "elements at the bound", elements (maximumStoredDocumentElements - rootAndParams), true },
        { "one element more", elements (maximumStoredDocumentElements - rootAndParams + 1), false },
        { "attributes at the bound", attributes (maximumStoredDocumentAttributes - rootAndParamAttributes), true },
        { "one attribute more", attributes (maximumStoredDocumentAttributes - rootAndParamAttributes + 1), false },
        { "a value at the bound, in bytes",
          inRoot ("<X v=\"" + repeated ("\xe2\x80\x93", maximumAttributeValueBytes / 3) + repeated ("a", maximumAttributeValueBytes % 3) + "\"/>"),
          true },
        { "a value one byte longer", value ("a", maximumAttributeValueBytes + 1), false },
        { "ten values written four times as long",
          inRoot (repeated ("<X v=\"" + repeated ("&#1;", maximumAttributeValueBytes) + "\"/>", 10)), true },
        { "values written longer than the bound",
          inRoot (repeated ("<X v=\"" + repeated ("&#1;", maximumAttributeValueBytes) + "\"/>", maximumWrittenDocumentBytes / (4 * maximumAttributeValueBytes))),
          false },
        { "a CDATA section", inRoot ("<![CDATA[x]]>"), false },
        { "a processing instruction", inRoot ("<?x?>"), false },
        { "a comment", inRoot ("<!-- x -->"), true },
    });
}

// Whatever the bounds refuse, every real document passes them: the factory presets, a state in
// the multi-line form a preset file is written in, and a state whose preset lies on the longest
// path the system allows, in characters the framework writes back as references.
TEST (State, RealStatesAndPresetsAreAccepted)
{
    for (const auto& [name, text] : defaultPresets)
        EXPECT_NE (parseStoredDocument (juce::String (text)), nullptr) << name;

    auto p = makeProcessor();
    const auto longestPath = "/" + juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x80\x93"), 1365);
    p->parameters.state.setProperty ("currentPresetDirectory", longestPath, nullptr);
    p->parameters.state.setProperty ("currentPreset", juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\x99"), 63), nullptr);
    setRawValue (*p, 0, 31.5f);

    const auto presetFileText = p->parameters.copyState().createXml()->toString();
    EXPECT_NE (parseStoredDocument (presetFileText), nullptr);

    auto fresh = makeProcessor();
    applyState (*fresh, stateOf (*p));
    EXPECT_EQ (fresh->parameters.state.getProperty ("currentPresetDirectory").toString(), longestPath);
    EXPECT_FLOAT_EQ (rawValue (*fresh, 0), 31.5f);
}
