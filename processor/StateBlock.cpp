#include "processor/StateBlock.h"

#include "processor/ParameterTable.h"
#include "processor/StateProperties.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" read as a little-endian number
constexpr int headerSize = 8;

// '<?xml version="1.0" encoding="UTF-8"?> ' before the root in a state block.
constexpr size_t declarationLength = 39;

// UTF-8 in its shortest form, up to the first zero byte or the given length: no overlong forms
// (C0 BC would decode to "<"), no surrogates, nothing above U+10FFFF, no cut sequences.
bool isShortestFormUtf8 (const char* text, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = p + length;

    while (p < end && *p != 0)
    {
        const auto lead = *p;

        if (lead < 0x80)
        {
            ++p;
            continue;
        }

        // The allowed range of the second byte shuts out the overlong forms, the surrogates
        // and what lies above U+10FFFF.
        int continuations = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       continuations = 1;
        else if (lead == 0xe0)                  { continuations = 2; low = 0xa0; }
        else if (lead == 0xed)                  { continuations = 2; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  continuations = 2;
        else if (lead == 0xf0)                  { continuations = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  continuations = 3;
        else if (lead == 0xf4)                  { continuations = 3; high = 0x8f; }
        else                                    return false;

        if (end - p <= continuations || p[1] < low || p[1] > high)
            return false;

        for (int i = 2; i <= continuations; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;

        p += continuations + 1;
    }

    return true;
}

// The bytes the framework writes for a character of an attribute value: itself, a named entity
// or a decimal reference.
size_t writtenLength (juce::juce_wchar c)
{
    switch (c)
    {
        case '&': return 5;
        case '"': return 6;
        case '<':
        case '>': return 4;
        case '^':
        case '`': return 5;
        default: break;
    }

    if (c >= 32 && c < 127)
        return 1;

    size_t digits = 1;

    for (auto rest = (juce::uint32) c; rest >= 10; rest /= 10)
        ++digits;

    return 3 + digits;
}

// " name=\"value\"" as the framework writes it.
size_t writtenAttributeLength (size_t nameBytes, size_t valueLength)
{
    return 4 + nameBytes + valueLength;
}

// Loads and the editor rewrite the nine properties of the root, so each is measured at the
// longest that an attribute may be written in: every byte of a value takes at most six.
size_t longestPropertyLength (const juce::Identifier& property)
{
    return writtenAttributeLength (property.toString().getNumBytesAsUTF8(), 6 * (size_t) maximumAttributeValueBytes);
}

size_t longestPropertiesLength()
{
    size_t length = 0;

    for (const auto& entry : StateProperties::propertyDefaults)
        length += longestPropertyLength (entry.property);

    return length;
}

bool isPropertyName (std::string_view name)
{
    for (const auto& entry : StateProperties::propertyDefaults)
        if (name == entry.property.getCharPointer().getAddress())
            return true;

    return false;
}

// A walk over the document's bytes that follows the framework's parser token by token and never
// recurses. It runs on shortest-form UTF-8 only, where every byte below 128 is the character the
// parser decodes, so both see the same markup. Its grammar is stricter than the parser's:
// wherever the parser would stop a tag early and go on reading the rest as content (an odd
// character in a tag, an unknown entity expanded into markup, a comment inside a tag), the walk
// refuses instead, so that the nesting and the elements it counts are never fewer than what
// the parser will build. It also bounds every count that the time to parse, store and write back
// the document grows with.
class DocumentWalk
{
public:
    explicit DocumentWalk (const char* textToWalk) : p (textToWalk) {}

    StoredDocumentCounts counts;

    bool isCompleteAndWithinBounds()
    {
        if (! skipProlog() || *p != '<' || ! isNameChar (p[1]))
            return false;

        int depth = 0;

        for (;;)
        {
            if (*p == '<')
            {
                if (p[1] == '/')
                {
                    if (! skipPast (">"))
                        return false;

                    if (--depth == 0)
                        return written <= (size_t) maximumWrittenDocumentBytes;
                }
                else if (startsWith ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else
                {
                    // A CDATA section or a processing instruction ends here too: the plug-in
                    // writes neither, and each would give the parser a text element more.
                    bool isEmptyElement = false;

                    if (! readStartTag (isEmptyElement))
                        return false;

                    if (++counts.elements > maximumStoredDocumentElements || written > (size_t) maximumWrittenDocumentBytes
                        || (depth > 0 && ++childrenAtDepth[(size_t) depth] > maximumChildrenPerElement))
                        return false;

                    counts.depth = juce::jmax (counts.depth, depth + 1);

                    if (isEmptyElement)
                    {
                        if (depth == 0)
                            return written <= (size_t) maximumWrittenDocumentBytes;
                    }
                    else if (++depth > maximumStoredDocumentDepth)
                    {
                        return false;
                    }
                    else
                    {
                        childrenAtDepth[(size_t) depth] = 0;
                    }
                }
            }
            else if (*p == '&')
            {
                if (! readEntity())
                    return false;
            }
            else if (*p == 0)
            {
                return false; // the root element was never closed
            }
            else
            {
                ++p;
            }
        }
    }

private:
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // The characters that the framework takes as part of a name, below code point 128. A name
    // with any other character is refused, so both sides always agree where a name ends.
    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static bool isDigit (char c) { return c >= '0' && c <= '9'; }

    bool startsWith (const char* prefix) const { return std::strncmp (p, prefix, std::strlen (prefix)) == 0; }

    bool skipPast (const char* terminator)
    {
        const auto* found = std::strstr (p, terminator);

        if (found == nullptr)
            return false;

        p = found + std::strlen (terminator);
        return true;
    }

    void skipSpaces()
    {
        while (isSpace (*p))
            ++p;
    }

    // Whitespace, the XML declaration, processing instructions and comments before the root. A
    // DTD is refused: through its entities a document can hide markup, or name a file to read.
    bool skipProlog()
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    std::string_view readName()
    {
        const auto* start = p;

        while (isNameChar (*p))
            ++p;

        return { start, (size_t) (p - start) };
    }

    // "<name", then attributes name="value" or name='value', then ">" or "/>". The framework
    // keeps every copy of a repeated attribute, the state tree both, and the state written back
    // only the last: a repeated name is refused. So is a name that starts with "base64:", which
    // the state tree reads as binary data under the rest of the name; the plug-in stores none.
    bool readStartTag (bool& isEmptyElement)
    {
        const bool isRoot = counts.elements == 0;
        ++p;
        const auto elementName = readName();

        if (elementName.empty())
            return false;

        written += 5 + 2 * elementName.size();

        std::array<std::string_view, maximumAttributesPerElement> names;
        size_t numNames = 0;

        for (;;)
        {
            const bool spaced = isSpace (*p);
            skipSpaces();

            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                isEmptyElement = true;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                isEmptyElement = false;
                return true;
            }

            if (! spaced)
                return false;

            const auto name = readName();

            if (name.empty() || name.substr (0, binaryPrefix.size()) == binaryPrefix || numNames == names.size()
                || std::find (names.begin(), names.begin() + (std::ptrdiff_t) numNames, name) != names.begin() + (std::ptrdiff_t) numNames)
                return false;

            names[numNames++] = name;

            if (++counts.attributes > maximumStoredDocumentAttributes)
                return false;

            skipSpaces();

            if (*p != '=')
                return false;

            ++p;
            skipSpaces();

            const char quote = *p;

            if (quote != '"' && quote != '\'')
                return false;

            ++p;
            size_t valueBytes = 0;
            const auto writtenBefore = written;
            written += writtenAttributeLength (name.size(), 0);

            while (*p != quote)
            {
                if (*p == 0)
                    return false;

                if (*p == '&')
                {
                    if (! readEntity (&valueBytes))
                        return false;
                }
                else
                {
                    const auto c = juce::CharPointer_UTF8 (p).getAndAdvance();
                    p += juce::CharPointer_UTF8::getBytesRequiredFor (c);
                    addCharacter (&valueBytes, c);
                }
            }

            // The parser appends each piece of a value to it in turn, in time that grows with
            // the value's length.
            if (valueBytes > (size_t) maximumAttributeValueBytes)
                return false;

            // The nine properties are already measured at their longest.
            if (isRoot && isPropertyName (name))
                written = writtenBefore;

            if (written > (size_t) maximumWrittenDocumentBytes)
                return false;

            ++p;
        }
    }

    // One of the five predefined entities (any case, as the parser reads them) or a numeric
    // reference to a character that UTF-8 can hold: from U+0001 to U+10FFFF, without the
    // surrogates. The parser would cut a larger number to 32 bits, and could not write back a
    // surrogate or a number above U+10FFFF as UTF-8. The bytes the character takes are added.
    bool readEntity (size_t* decodedBytes = nullptr)
    {
        ++p;

        static constexpr std::pair<const char*, char> named[] = {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
        };

        for (const auto& [name, character] : named)
        {
            const auto length = std::strlen (name);

            if (juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_UTF8 (p), juce::CharPointer_ASCII (name),
                                                                 (int) length) == 0)
            {
                p += length;
                addCharacter (decodedBytes, character);
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = (*p == 'x' || *p == 'X');
        const int maximumDigits = hex ? 8 : 12;

        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;

        for (;; ++p)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                   : (isDigit (*p) ? *p - '0' : -1);

            if (value < 0)
                break;

            if (++digits > maximumDigits)
                return false;

            code = code * (hex ? 16 : 10) + value;
        }

        if (digits == 0 || *p != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        ++p;

        addCharacter (decodedBytes, (juce::juce_wchar) code);
        return true;
    }

    // A character of an attribute value (an entity in content adds nothing).
    void addCharacter (size_t* decodedBytes, juce::juce_wchar c)
    {
        if (decodedBytes == nullptr)
            return;

        *decodedBytes += juce::CharPointer_UTF8::getBytesRequiredFor (c);
        written += writtenLength (c);
    }

    static constexpr std::string_view binaryPrefix { "base64:" };

    const char* p;
    std::array<int, maximumStoredDocumentDepth + 1> childrenAtDepth {};

    // The length of the elements and their attributes in the single-line form that the
    // framework writes a state in, with the nine properties at their longest.
    size_t written = declarationLength + longestPropertiesLength();
};

size_t writtenLength (const juce::String& value)
{
    size_t length = 0;

    for (auto c = value.getCharPointer(); ! c.isEmpty();)
        length += writtenLength (c.getAndAdvance());

    return length;
}

size_t writtenAttributeLength (const juce::String& name, size_t valueLength)
{
    return writtenAttributeLength (name.getNumBytesAsUTF8(), valueLength);
}

// An element in the single-line form that the state is written in. Text elements are left out:
// the state tree drops them. The walk has bounded the nesting, so the recursion is shallow.
size_t writtenLength (const juce::XmlElement& element)
{
    auto length = 5 + 2 * element.getTagName().getNumBytesAsUTF8();

    for (int i = 0; i < element.getNumAttributes(); ++i)
        length += writtenAttributeLength (element.getAttributeName (i), writtenLength (element.getAttributeValue (i)));

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            length += writtenLength (*child);

    return length;
}

// The parameter's value as the framework's number text: a double's shortest digits, sign and
// exponent, which stay below this.
constexpr size_t longestParameterValueText = 32;

// Every load adds to the root any of the nine properties that it lacks, and a PARAM child for
// each parameter that no child names; loads and the editor rewrite the properties, and the
// framework rewrites the parameters' values. For the state written back after any load to be
// read again, the document is measured as it can be after one: all nine properties present and
// at the longest value an attribute may hold, every parameter's child present with a value at
// least as long as the longest number text.
bool hasRoomToBeWrittenBack (const juce::XmlElement& root, StoredDocumentCounts counts)
{
    auto length = declarationLength + writtenLength (root);
    auto attributes = root.getNumAttributes();

    for (const auto& entry : StateProperties::propertyDefaults)
    {
        const auto name = entry.property.toString();

        if (root.hasAttribute (name))
        {
            length -= writtenAttributeLength (name, writtenLength (root.getStringAttribute (name)));
        }
        else
        {
            ++attributes;
            ++counts.attributes;
        }

        length += longestPropertyLength (entry.property);
    }

    int children = 0;

    for (auto* child : root.getChildIterator())
        children += child->isTextElement() ? 0 : 1;

    // The framework binds each parameter to the last child that names it and writes the value
    // there, adding the attribute when it is missing.
    const juce::String idName ("id"), valueName ("value");
    std::array<const juce::XmlElement*, numParameters> bound {};

    for (auto* child : root.getChildIterator())
        if (! child->isTextElement() && child->hasAttribute (idName))
            for (int row = 0; row < numParameters; ++row)
                if (child->getStringAttribute (idName) == parameterIds[row])
                    bound[(size_t) row] = child;

    bool boundChildrenHaveRoom = true;

    for (int row = 0; row < numParameters; ++row)
    {
        const auto* child = bound[(size_t) row];
        auto valueLength = longestParameterValueText;

        if (child == nullptr)
        {
            ++children;
            ++counts.elements;
            counts.attributes += 2;
            length += 5 + 2 * std::strlen ("PARAM") + writtenAttributeLength (idName, writtenLength (parameterIds[row]));
        }
        else if (child->hasAttribute (valueName))
        {
            const auto current = writtenLength (child->getStringAttribute (valueName));
            length -= writtenAttributeLength (valueName, current);
            valueLength = juce::jmax (valueLength, current);
        }
        else
        {
            boundChildrenHaveRoom = boundChildrenHaveRoom && child->getNumAttributes() < maximumAttributesPerElement;
            ++counts.attributes;
        }

        length += writtenAttributeLength (valueName, valueLength);
    }

    return boundChildrenHaveRoom && attributes <= maximumAttributesPerElement && children <= maximumChildrenPerElement
        && counts.elements <= maximumStoredDocumentElements && counts.attributes <= maximumStoredDocumentAttributes
        && length <= (size_t) maximumWrittenDocumentBytes;
}
} // namespace

std::optional<StoredDocumentCounts> walkStoredDocument (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto length = std::strlen (bytes);

    if (length > (size_t) maximumStoredDocumentBytes || ! isShortestFormUtf8 (bytes, length))
        return {};

    DocumentWalk walk (bytes);

    if (! walk.isCompleteAndWithinBounds())
        return {};

    return walk.counts;
}

std::unique_ptr<juce::XmlElement> parseStoredDocument (const juce::String& text)
{
    const auto counts = walkStoredDocument (text);

    if (! counts.has_value())
        return {};

    auto xml = juce::parseXML (text);

    if (xml == nullptr || ! hasRoomToBeWrittenBack (*xml, *counts))
        return {};

    return xml;
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto declaredLength = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength == 0 || (declaredLength & 0x80000000u) != 0)
        return {};

    const int length = juce::jmin (sizeInBytes - headerSize, (int) declaredLength);

    // The framework's decoder trusts its input and can step past the end of a broken
    // multi-byte sequence, so the text is checked before it becomes a string.
    if (! isShortestFormUtf8 (bytes + headerSize, (size_t) length))
        return {};

    return parseStoredDocument (juce::String::fromUTF8 (bytes + headerSize, length));
}
