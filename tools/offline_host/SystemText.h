#pragma once
#include <juce_core/juce_core.h>

#include <string>

namespace offlinehost
{
// Names come from the system as bytes (the command line, a folder, a link), which need not be
// UTF-8: a Latin-1 "café" is "caf\xe9". They are carried in a juce::String byte for byte, so that
// they reach the system again as they came; such a string is only joined to others and handed
// back through toRawUTF8(). The framework's other string functions read it as UTF-8, and on bytes
// that are not they change the text or read past its end, so a name is checked with isUtf8()
// before anything else is done with it.
juce::String systemText (const char* bytes, size_t count);
juce::String systemText (const char* bytes);
juce::String systemText (const std::string& bytes);

// Whether the bytes are UTF-8 in shortest form, without surrogates or code points past U+10FFFF.
bool isUtf8 (const char* bytes, size_t count);
bool isUtf8 (const juce::String& text);

// The text as one line to print: a byte that is not part of UTF-8 as above, and a control
// character (a newline, DEL, a C1 control such as NEL), are shown escaped as \xNN, byte by byte,
// so that what is printed is valid UTF-8 that shows what the name holds and cannot pass for two
// lines or for a terminal's control sequence.
juce::String oneLine (const juce::String& text);

// The piece of a name that starts at `at` as oneLine() shows it: `length` bytes, printed as they
// are, or escaped byte by byte. It reads only the bytes it is given and allocates nothing, so a
// signal handler may show a name with it too.
struct ShownPiece
{
    int length;
    bool escaped;
};
ShownPiece shownPieceAt (const char* at, const char* end) noexcept;
} // namespace offlinehost
