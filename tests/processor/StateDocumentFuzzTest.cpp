// Seeded fuzz of the state reader with the families of hostile documents: broken or overlong
// UTF-8, markup hidden in it, floods of attributes or children, repeated attributes and deep
// nesting, each mixed into a real state.
#include "StateBlocks.h"
#include "processor/StateBlock.h"

#include <functional>
#include <random>

namespace
{
using Random = std::mt19937;

// Draws from the closed range low to high: the remainder runs from 0 to high − low, so between
// (random, 1, 20) gives 1 to 20.
int between (Random& random, int low, int high) { return low + (int) (random() % (unsigned) (high - low + 1)); }

// The array's length n comes from the template, so each call indexes one of its entries by a
// remainder of n.
template <typename T, size_t n>
const T& pick (Random& random, const T (&choices)[n])
{
    return choices[random() % n];
}

// Joins count copies of piece; a count of zero or less gives an empty string.
std::string repeated (const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The root's tag name in stored states; the position helpers and the attribute flood search for
// "<" followed by it.
const std::string rootType = "TARSINER9s_PRESET";

// A place inside the root's content: before one of its children, or before its closing tag.
size_t contentPosition (const std::string& text, Random& random)
{
    std::vector<size_t> places;
    for (auto at = text.find ("<PARAM"); at != std::string::npos; at = text.find ("<PARAM", at + 1))
        places.push_back (at);
    places.push_back (text.rfind ("</"));
    return places[random() % places.size()];
}

// A place inside an attribute value of the root or of a PARAM.
size_t valuePosition (const std::string& text, Random& random)
{
    // The search starts at the root's start tag so that the XML declaration's version and encoding
    // values are never chosen; adding 2 steps past the equals sign and the opening quotation mark.
    std::vector<size_t> places;
    for (auto at = text.find ("=\"", text.find ("<" + rootType)); at != std::string::npos; at = text.find ("=\"", at + 1))
        places.push_back (at + 2);
    return places[random() % places.size()];
}

// The text is taken by value, so the caller's base stays untouched and every round starts from the
// same document.
std::string insertedInContent (std::string text, Random& random, const std::string& piece)
{
    return text.insert (contentPosition (text, random), piece);
}

std::string insertedInValue (std::string text, Random& random, const std::string& piece)
{
    return text.insert (valuePosition (text, random), piece);
}

// The "<", quotation mark, "/" and ">" of markup written in overlong two-, three- or four-byte forms.
std::string overlong (char c, Random& random)
{
    const auto code = (unsigned char) c;

    switch (random() % 3)
    {
        case 0: return { (char) (0xc0 | (code >> 6)), (char) (0x80 | (code & 0x3f)) };
        case 1: return { (char) 0xe0, (char) 0x80, (char) (0x80 | (code >> 6)), (char) (0x80 | (code & 0x3f)) };
        default: return { (char) 0xf0, (char) 0x80, (char) 0x80, (char) (0x80 | (code >> 6)), (char) (0x80 | (code & 0x3f)) };
    }
}

// Names run from a<first> upward, with first between 0 and 3, so no name repeats within one call;
// each value is 0 to 99.
std::string attributes (int count, Random& random)
{
    std::string text;
    const auto first = between (random, 0, 3);
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (first + i) + "=\"" + std::to_string (random() % 100) + "\"";
    return text;
}

// everAccepted states whether the first test expects at least one of the family's 120 documents to
// be taken or expects none to be.
struct Family
{
    const char* name;
    std::function<std::string (const std::string& base, Random&)> make;
    bool everAccepted;
};

const std::vector<Family>& hostileFamilies()
{
    // Built once and shared by both tests; each generator draws only from the Random it is handed,
    // so each test's seed fixes its own documents.
    static const std::vector<Family> families = {
        { "overlong markup in content",
          [] (const std::string& base, Random& random)
          {
              const auto levels = between (random, 1, 20);
              // Half the time the ">" closing the start tag is overlong too.
              const auto open = overlong ('<', random) + "a" + (random() % 2 ? overlong ('>', random) : ">");
              const auto close = overlong ('<', random) + overlong ('/', random) + "a>";
              // The end tags are added only half the time, so the hidden nesting is sometimes left
              // open.
              return insertedInContent (base, random, repeated (open, levels) + (random() % 2 ? repeated (close, levels) : ""));
          },
          false },
        { "overlong markup in an attribute",
          [] (const std::string& base, Random& random)
          {
              const auto levels = between (random, 1, 20);
              // An overlong quotation mark would end the value for a decoder that accepts it, and
              // the markup after it would then become real elements.
              return insertedInValue (base, random, overlong ('"', random) + ">" + repeated ("<a>", levels) + repeated ("</a>", levels));
          },
          false },
        { "surrogates",
          [] (const std::string& base, Random& random)
          {
              const auto code = between (random, 0xd800, 0xdfff);
              // Encodes the surrogate in the three-byte form: 0xD800 gives ED A0 80, and 0xDFFF
              // gives ED BF BF.
              const auto bytes = std::string { (char) 0xed, (char) (0x80 | ((code >> 6) & 0x3f)), (char) (0x80 | (code & 0x3f)) };
              return insertedInValue (base, random, random() % 2 ? bytes : "&#" + std::to_string (code) + ";");
          },
          false },
        { "above U+10FFFF",
          [] (const std::string& base, Random& random)
          {
              const auto lead = (char) between (random, 0xf4, 0xff);
              // With lead F4 a second byte of 0x90 or more exceeds U+10FFFF, and leads F5 to FF
              // are invalid whatever follows.
              const auto second = (char) (lead == (char) 0xf4 ? between (random, 0x90, 0xbf) : between (random, 0x80, 0xbf));
              const auto bytes = std::string { lead, second, (char) 0x80, (char) 0x80 };
              const auto reference = "&#x" + juce::String::toHexString (between (random, 0x110000, 0x7fffffff)).toStdString() + ";";
              return insertedInValue (base, random, random() % 2 ? bytes : reference);
          },
          false },
        { "cut sequences",
          [] (const std::string& base, Random& random)
          {
              static const std::string characters[] = { "\xc3\xa9", "\xe2\x80\x93", "\xf0\x9f\x8e\x99", "\xf4\x8f\xbf\xbf" };
              const auto& character = pick (random, characters);
              // Keeps between one byte and all but the last byte of the sequence, so the character
              // is always incomplete; a four-byte character leaves 1 to 3 bytes.
              const auto cut = character.substr (0, (size_t) between (random, 1, (int) character.size() - 1));
              // One time in four the cut bytes trail the root's end tag.
              return random() % 4 == 0 ? base + cut
                                       : (random() % 2 ? insertedInValue (base, random, cut) : insertedInContent (base, random, cut));
          },
          false },
        { "attribute floods",
          [] (const std::string& base, Random& random)
          {
              if (random() % 2)
              {
                  auto text = base;
                  // The insertion point is just after the root's tag name: the offset of "<", plus
                  // one, plus the length of the name.
                  return text.insert (rootType.size() + text.find ("<" + rootType) + 1, attributes (between (random, 40, 70), random));
              }

              // A PARAM carrying 50 to 80 extra attributes beside its id.
              return insertedInContent (base, random, "<PARAM id=\"Drive\"" + attributes (between (random, 50, 80), random) + "/>");
          },
          true },
        { "child floods",
          [] (const std::string& base, Random& random)
          {
              // 220 to 280 empty children, placed either in the root or inside one N element.
              const auto children = repeated ("<C x=\"1\"/>", between (random, 220, 280));
              return insertedInContent (base, random, random() % 2 ? children : "<N>" + children + "</N>");
          },
          true },
        { "repeated attributes",
          [] (const std::string& base, Random& random)
          {
              // Repeat one attribute name of the document in the same element, or give a
              // PARAM two values.
              if (random() % 2)
                  return insertedInContent (base, random, "<PARAM id=\"Drive\" value=\"14\" value=\"" + std::to_string (random() % 36) + "\"/>");

              auto text = base;
              // Stepping back two characters lands on the equals sign; the last space before it
              // marks where the attribute name starts.
              const auto at = valuePosition (text, random) - 2;
              const auto nameStart = text.rfind (' ', at) + 1;
              const auto name = text.substr (nameStart, at - nameStart);
              // A copy of the name with another value goes before the original, and one time in
              // three it carries the base64: prefix.
              return text.insert (nameStart, (random() % 3 == 0 ? "base64:" : "") + name + "=\"QUJD\" ");
          },
          false },
        { "deep nesting",
          [] (const std::string& base, Random& random)
          {
              const auto levels = between (random, 4, 10);
              // Each level carries an attribute, and text sits in the innermost element.
              return insertedInContent (base, random, repeated ("<a b=\"1\">", levels) + "text" + repeated ("</a>", levels));
          },
          true },
        { "characters up to U+10FFFF",
          [] (const std::string& base, Random& random)
          {
              static const std::string pieces[] = { "\xc3\xa9", "\xe2\x80\x93", "\xf0\x9f\x8e\x99", "\xf4\x8f\xbf\xbf", "\xee\x80\x80",
                                                    "&#x10FFFF;", "&#55295;", "&#57344;", "&amp;", "&lt;a&gt;", "&#9;", "\r\n", "'" };
              std::string text;
              // The count is drawn once and i counts down from it, so the loop runs that many
              // times.
              for (int i = between (random, 1, 12); --i >= 0;)
                  text += pick (random, pieces);
              return random() % 2 ? insertedInValue (base, random, text) : insertedInContent (base, random, text);
          },
          true },
    };

    return families;
}

// Holds each parameter's raw value and the preset name; operator== and PrintTo let the gtest
// assertions compare snapshots and print them.
struct Snapshot
{
    std::vector<float> values;
    juce::String presetName;

    bool operator== (const Snapshot& other) const { return values == other.values && presetName == other.presetName; }
};

Snapshot snapshotOf (TarsineR7AudioProcessor& p)
{
    Snapshot s;
    for (int row = 0; row < numParameters; ++row)
        s.values.push_back (rawValue (p, row));
    // An absent property gives an empty name rather than a failure.
    s.presetName = p.parameters.state.getProperty ("currentPreset").toString();
    return s;
}

void PrintTo (const Snapshot& s, std::ostream* out)
{
    *out << s.presetName;
    for (auto v : s.values)
        *out << " " << v;
}

// Row 0 takes the drive value; the block is saved from a throwaway instance.
juce::MemoryBlock stateWith (float drive, const juce::String& name)
{
    auto p = makeProcessor();
    setRawValue (*p, 0, drive);
    p->parameters.state.setProperty ("currentPreset", name, nullptr);
    return stateOf (*p);
}

std::string baseText()
{
    auto p = makeProcessor();
    // Rows 2 and 13 and a name containing a three-byte dash keep the base state away from the
    // defaults and give it non-ASCII text from the start.
    setRawValue (*p, 2, 75.0f);
    setRawValue (*p, 13, -3.0f);
    p->parameters.state.setProperty ("currentPreset", juce::String::fromUTF8 ("Fuzz \xe2\x80\x93 base"), nullptr);
    return textOf (stateOf (*p));
}
} // namespace

// Two instances with different states take each block. A refused block leaves both as they
// were; an accepted one leaves both alike (acceptance never depends on the state before), and
// the state saved afterwards loads into a fresh instance with the same parameters and name.
TEST (StateFuzz, RefusedBlocksChangeNothingAndAcceptedBlocksLoadBack)
{
    const auto base = baseText();
    const auto firstBefore = stateWith (12.0f, "first");
    const auto secondBefore = stateWith (30.0f, "second");
    auto first = makeProcessor();
    auto second = makeProcessor();
    // A fixed seed makes every run produce the same documents, and SCOPED_TRACE prints the failing
    // one.
    Random random (20261215);

    for (const auto& family : hostileFamilies())
    {
        int accepted = 0;

        for (int round = 0; round < 120; ++round)
        {
            const auto text = family.make (base, random);
            SCOPED_TRACE (std::string (family.name) + ": " + text);
            const auto block = blockFromBytes (text);

            // Both instances are reset every round, so a refusal is always measured against a
            // known block.
            applyState (*first, firstBefore);
            applyState (*second, secondBefore);
            applyState (*first, block);
            applyState (*second, block);

            // A refusal is detected by the saved block being byte-for-byte equal to the state
            // before.
            const auto firstRefused = stateOf (*first) == firstBefore;
            const auto secondRefused = stateOf (*second) == secondBefore;
            ASSERT_EQ (firstRefused, secondRefused);

            if (firstRefused)
                continue;

            ++accepted;
            const auto taken = snapshotOf (*first);
            // The two instances started from different states, so equal snapshots show that the
            // accepted block alone set the state.
            ASSERT_EQ (snapshotOf (*second), taken);

            const auto saved = stateOf (*first);
            auto fresh = makeProcessor();
            applyState (*fresh, saved);
            // Reloading the saved state into a new instance catches a state that loads once but
            // does not read back the same.
            ASSERT_EQ (snapshotOf (*fresh), taken) << "saved: " << textOf (saved);
        }

        if (family.everAccepted)
            EXPECT_GT (accepted, 0) << family.name;
        else
            EXPECT_EQ (accepted, 0) << family.name;
    }
}

// The check and the framework's parser must agree on what is markup: for every document of the
// families that the walk accepts, the parser builds a tree no deeper and with no more elements
// than the walk counted.
TEST (StateFuzz, ParsedTreeIsNoDeeperAndNoLargerThanTheWalkCounted)
{
    const auto base = baseText();
    Random random (20261216);

    struct Shape
    {
        int depth = 0;
        int elements = 0;
    };

    // A leaf element gives depth 1 and 1 element; text children are skipped. A root with one child
    // that has one child of its own gives depth 3 and 3 elements.
    const std::function<Shape (const juce::XmlElement&)> shapeOf = [&] (const juce::XmlElement& e)
    {
        Shape shape { 1, 1 };
        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
                continue;
            const auto inner = shapeOf (*child);
            shape.depth = juce::jmax (shape.depth, inner.depth + 1);
            shape.elements += inner.elements;
        }
        return shape;
    };

    int checked = 0;

    for (const auto& family : hostileFamilies())
    {
        for (int round = 0; round < 300; ++round)
        {
            const auto text = family.make (base, random);
            // An empty result means the walk refused the document, so no bound was counted to
            // compare against.
            const auto counts = walkStoredDocument (juce::String::fromUTF8 (text.data(), (int) text.size()));

            if (! counts.has_value())
                continue;

            const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));

            // A document the parser cannot build has no tree to measure.
            if (xml == nullptr)
                continue;

            ++checked;
            const auto shape = shapeOf (*xml);
            ASSERT_LE (shape.depth, counts->depth) << family.name << ": " << text;
            ASSERT_LE (shape.elements, counts->elements) << family.name << ": " << text;
        }
    }

    // Across the 3,000 generated documents, more than 500 must reach the comparison.
    EXPECT_GT (checked, 500);
}
