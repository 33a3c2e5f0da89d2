#include "offline_host/CommandLine.h"
#include "offline_host/SystemText.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace offlinehost;

// A name keeps its bytes however it is joined into a message, whether it is UTF-8 or not.
TEST (SystemText, KeepsTheBytesItIsGiven)
{
    for (const auto* bytes : { "caf\xe9.wav", "\x80", "a\xc0\x80z", "\xe2\x82", "\xff\xfe", "plain", "" })
    {
        SCOPED_TRACE (oneLine (systemText (bytes)).toRawUTF8());
        const auto joined = "cannot open " + systemText (bytes) + ": the reason";
        EXPECT_STREQ (joined.toRawUTF8(), (std::string ("cannot open ") + bytes + ": the reason").c_str());
    }
}

// What is printed is valid UTF-8 on one line: UTF-8 stays as it is, anything else and every control
// character is shown byte by byte as \xNN.
TEST (SystemText, ShowsOnOneLineWhatIsNotUtf8OrIsAControlCharacter)
{
    const struct
    {
        const char* bytes;
        const char* shown;
        bool utf8;
    } cases[] = {
        { "in.wav", "in.wav", true },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true },
        { "caf\xe9.wav", "caf\\xe9.wav", false },
        { "a\nb\x7f", "a\\x0ab\\x7f", true },
        { "a\xc2\x85" "b\xc2\x9b", "a\\xc2\\x85b\\xc2\\x9b", true },   // NEL and CSI
        { "\xc2\xa0", "\xc2\xa0", true },                              // the first past the C1 controls
        { "\xc0\xaf", "\\xc0\\xaf", false },                           // an overlong "/"
        { "\xe0\x80\xaf", "\\xe0\\x80\\xaf", false },
        { "\xed\xa0\x80", "\\xed\\xa0\\x80", false },                  // a surrogate
        { "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", false },          // past U+10FFFF
        { "end\xe2\x82", "end\\xe2\\x82", false },                     // cut short at the end
        { "\x80\xbf", "\\x80\\xbf", false },
        { "\xe9\xa9", "\\xe9\\xa9", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        EXPECT_STREQ (oneLine (systemText (c.bytes)).toRawUTF8(), c.shown);
        EXPECT_EQ (isUtf8 (c.bytes, std::strlen (c.bytes)), c.utf8);
    }
}

// A value that is not UTF-8 is refused before the framework's string functions read it.
TEST (SystemText, AnOptionsValueThatIsNotUtf8IsRefused)
{
    const struct
    {
        const char* option;
        const char* value;
        const char* error;
    } cases[] = {
        { "--block", "\x80", "--block needs a whole number from 1 to 65536" },
        { "--set", "Drive=\xe9", "--set needs text in UTF-8, not Drive=\xe9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.option);
        Options options;
        juce::String error;
        EXPECT_FALSE (parseCommandLine ({ "plugin.vst3", "in.wav", "out.wav", c.option, systemText (c.value) }, options, error));
        EXPECT_STREQ (error.toRawUTF8(), c.error);
    }
}
