/*
 * Checks bytes as strict UTF-8, one sequence at a time. It uses that check to turn system bytes
 * into framework strings and to make a line fit to print: the bytes of an invalid sequence or a
 * control character become \xHH escapes, and the rest are copied.
 */
#include "SystemText.h"

#include <cstring>

namespace offlinehost
{
namespace
{
// The length of the valid UTF-8 sequence that starts at `bytes` (which ends at `end`) and its
// code point; 0 where none starts there.
int sequenceAt (const unsigned char* bytes, const unsigned char* end, juce::uint32& codePoint) noexcept
{
    const auto lead = bytes[0];
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    // The lead byte gives the length. C0 and C1 would only start overlong forms of ASCII, and F5
    // and up would go past U+10FFFF, so they start nothing; a sequence cut off by the end is
    // refused too.
    const int length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length == 0 || end - bytes < length)
        return 0;

    // The lead's payload bits: 0x7f shifted right by the length leaves 0x1f for two bytes, 0x0f
    // for three and 0x07 for four.
    juce::uint32 value = lead & (0x7fu >> length);
    for (int i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (bytes[i] & 0x3fu);
    }

    // Shortest form only, and no surrogate or code point beyond Unicode's.
    const juce::uint32 smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // E0 80 80 decodes to 0, which is under 0x800, so it is refused as overlong.
    if (value < smallest[length] || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return 0;

    codePoint = value;
    return length;
}

bool isControl (juce::uint32 codePoint) noexcept
{
    // The C0 and C1 controls, DEL included.
    return codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f);
}

void appendEscaped (std::string& line, unsigned char byte)
{
    const char* digits = "0123456789abcdef";
    line += "\\x";
    line += digits[byte >> 4];
    line += digits[byte & 0xf];
}
} // namespace

juce::String systemText (const char* bytes, size_t count)
{
    // From a start and an end of its own kind the framework copies the bytes as they are.
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + count));
}

juce::String systemText (const char* bytes)
{
    return bytes == nullptr ? juce::String() : systemText (bytes, std::strlen (bytes));
}

juce::String systemText (const std::string& bytes)
{
    return systemText (bytes.data(), bytes.size());
}

bool isUtf8 (const char* bytes, size_t count)
{
    const auto* at = reinterpret_cast<const unsigned char*> (bytes);
    const auto* end = at + count;
    for (juce::uint32 codePoint = 0; at < end;)
    {
        const auto length = sequenceAt (at, end, codePoint);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

bool isUtf8 (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return isUtf8 (bytes, std::strlen (bytes));
}

ShownPiece shownPieceAt (const char* at, const char* end) noexcept
{
    juce::uint32 codePoint = 0;
    const auto length = sequenceAt (reinterpret_cast<const unsigned char*> (at), reinterpret_cast<const unsigned char*> (end),
                                    codePoint);
    // A byte that starts no valid sequence is shown alone and escaped, so the byte after it is
    // checked afresh.
    if (length == 0)
        return { 1, true };
    return { length, isControl (codePoint) };
}

juce::String oneLine (const juce::String& text)
{
    const auto* at = text.toRawUTF8();
    const auto* end = at + std::strlen (at);
    std::string line;

    while (at < end)
    {
        const auto piece = shownPieceAt (at, end);
        for (int i = 0; i < piece.length; ++i)
        {
            if (piece.escaped)
                appendEscaped (line, (unsigned char) at[i]);
            else
                line += at[i];
        }
        at += piece.length;
    }
    return systemText (line);
}
} // namespace offlinehost
