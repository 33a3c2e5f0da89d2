#include "processor/StateBlock.h"

#include <cstring>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" read as a little-endian number
constexpr int headerSize = 8;

// A walk over the document's UTF-8 bytes that follows the framework's parser token by token and
// never recurses. Its grammar is stricter than the parser's: wherever the parser would stop a
// tag early and go on reading the rest as content (an odd character in a tag, an unknown entity
// expanded into markup, a comment inside a tag), the walk refuses instead, so that the nesting it
// counts is never less than what the parser will build.
class DocumentWalk
{
public:
    explicit DocumentWalk (const char* textToWalk) : p (textToWalk) {}

    bool isCompleteAndShallow()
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
                        return true;
                }
                else if (startsWith ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    p += 9;
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (p[1] == '?')
                {
                    p += 2;
                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    bool isEmptyElement = false;

                    if (! readStartTag (isEmptyElement))
                        return false;

                    if (isEmptyElement)
                    {
                        if (depth == 0)
                            return true;
                    }
                    else if (++depth > maximumStoredDocumentDepth)
                    {
                        return false;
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

    static bool isHexDigit (char c)
    {
        return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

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

    bool readName()
    {
        if (! isNameChar (*p))
            return false;

        while (isNameChar (*p))
            ++p;

        return true;
    }

    // "<name", then attributes name="value" or name='value', then ">" or "/>".
    bool readStartTag (bool& isEmptyElement)
    {
        ++p;

        if (! readName())
            return false;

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

            if (! spaced || ! readName())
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

            while (*p != quote)
            {
                if (*p == 0)
                    return false;

                if (*p == '&')
                {
                    if (! readEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            ++p;
        }
    }

    // One of the five predefined entities (any case, as the parser reads them) or a numeric
    // character reference short enough for the parser to read whole.
    bool readEntity()
    {
        ++p;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = std::strlen (name);

            if (juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_UTF8 (p), juce::CharPointer_ASCII (name),
                                                                 (int) length) == 0)
            {
                p += length;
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

        int digits = 0;

        while (hex ? isHexDigit (*p) : isDigit (*p))
        {
            if (++digits > maximumDigits)
                return false;

            ++p;
        }

        if (digits == 0 || *p != ';')
            return false;

        ++p;
        return true;
    }

    const char* p;
};
} // namespace

std::unique_ptr<juce::XmlElement> parseStoredDocument (const juce::String& text)
{
    if (! DocumentWalk (text.toRawUTF8()).isCompleteAndShallow())
        return {};

    return juce::parseXML (text);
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
    // multi-byte sequence, so the text is checked before it is decoded.
    if (! juce::CharPointer_UTF8::isValidString (bytes + headerSize, length))
        return {};

    return parseStoredDocument (juce::String::fromUTF8 (bytes + headerSize, length));
}
