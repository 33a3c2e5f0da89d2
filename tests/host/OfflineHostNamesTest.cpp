#include "OfflineHostRun.h"

// Names that are not UTF-8 (Latin-1 ones, say) reach the system byte for byte, and every message
// shows such a byte escaped as \xNN, as it does a control character: what the user reads is
// what the name holds, and a message stays one valid line.
using namespace offlinehostrun;

namespace
{
// Runs a shell line in the folder, the host as "$1", its standard error to a file of its own;
// bash's $'...' gives the bytes of the names.
HostRun runIn (const Folder& folder, const juce::String& script)
{
    return runShell (folder.folder, "cd \"${0%/*}\" || exit 99\n" + script + " 2>\"$0\"",
                     { TARSINE_OFFLINE_HOST, TARSINE_VST3_PATH });
}

// Whether a file of exactly these bytes is in the folder.
bool existsIn (const Folder& folder, const juce::String& bashName)
{
    return runShell (folder.folder, "cd \"${0%/*}\" && test -f " + bashName, {}).exitCode == 0;
}
} // namespace

TEST (OfflineHostNames, MessagesShowBytesThatAreNotUtf8Escaped)
{
    Folder folder;
    const auto longName = "\"$1\" --measure $'\\x80'" + juce::String::repeatedString ("a", 200).toStdString() + ".wav";
    const struct
    {
        const char* name;
        const char* script;
        const char* err; // the start of the standard error
    } cases[] = {
        { "a Latin-1 name", "\"$1\" --measure $'caf\\xe9.wav'", "error: input file not found: caf\\xe9.wav\n" },
        { "a lone byte 0x80 before a long name", longName.c_str(), nullptr },
        { "a lead byte at the very end", "\"$1\" --measure $'in\\xe9'", "error: input file not found: in\\xe9\n" },
        { "an overlong slash", "\"$1\" --measure $'a\\xc0\\xafb'", "error: input file not found: a\\xc0\\xafb\n" },
        { "a surrogate", "\"$1\" --measure $'a\\xed\\xa0\\x80b'", "error: input file not found: a\\xed\\xa0\\x80b\n" },
        { "a control character of the upper range (NEL)", "\"$1\" --measure $'a\\xc2\\x85b'",
          "error: input file not found: a\\xc2\\x85b\n" },
        { "UTF-8 as it is", "\"$1\" --measure $'caf\\xc3\\xa9.wav'", "error: input file not found: caf\xc3\xa9.wav\n" },
        { "a folder not there, for the output", "\"$1\" --make-demo $'d\\xe9/demo.wav' --seconds 0.1",
          "error: cannot write d\\xe9/demo.wav: No such file or directory\n" },
        { "a plug-in not there", "\"$1\" --make-demo in.wav --seconds 0.1 >/dev/null && \"$1\" $'pl\\xe9.vst3' in.wav out.wav", "error: plug-in not found: pl\\xe9.vst3\n" },
        { "an unknown option", "\"$1\" $'--caf\\xe9'", "error: unknown option --caf\\xe9\nusage:" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runIn (folder, c.script);
        if (c.err == nullptr)
        {
            EXPECT_EQ (run.exitCode, 2u);
            EXPECT_EQ (run.err, "error: input file not found: \\x80" + juce::String::repeatedString ("a", 200) + ".wav\n");
        }
        else
        {
            EXPECT_TRUE (run.err.startsWith (c.err)) << run.err;
        }
    }
    EXPECT_EQ (folder.names().joinIntoString (" "), "in.wav");
}

// The render, its summary and its warnings, and the demo programme: the files are made under the
// bytes given, and each path is shown escaped.
TEST (OfflineHostNames, RendersAndWritesUnderTheBytesGiven)
{
    Folder folder;
    const auto demo = runIn (folder, "\"$1\" --make-demo $'d\\xe9mo.wav' --seconds 1");
    EXPECT_EQ (demo.exitCode, 0u) << demo.err;
    EXPECT_EQ (demo.out, "demo programme: d\\xe9mo.wav, 2 ch, 48000 Hz, 1.0 s\n");
    EXPECT_TRUE (existsIn (folder, "$'d\\xe9mo.wav'"));

    // A copy cut short, so that the header's length gives a warning that names it.
    const auto render = runIn (folder, "head -c 250000 $'d\\xe9mo.wav' >$'cut\\xe9.wav' && \"$1\" \"$2\" $'cut\\xe9.wav' "
                                       "$'out\\xe9.wav' --quiet");
    EXPECT_EQ (render.exitCode, 0u) << render.err;
    EXPECT_TRUE (render.err.startsWith ("warning: cut\\xe9.wav: the header gives 48000 frames")) << render.err;
    EXPECT_TRUE (render.out.contains ("\ninput:      cut\\xe9.wav, 2 ch")) << render.out;
    EXPECT_TRUE (render.out.endsWith ("\noutput:     out\\xe9.wav\n")) << render.out;
    EXPECT_TRUE (existsIn (folder, "$'out\\xe9.wav'"));

    const auto measure = runIn (folder, "\"$1\" --measure $'out\\xe9.wav'");
    EXPECT_EQ (measure.exitCode, 0u) << measure.err;
}

// A plug-in in a folder whose name is not UTF-8 loads from there, and is named as typed.
TEST (OfflineHostNames, LoadsAPluginFromAFolderWhoseNameIsNotUtf8)
{
    Folder folder;
    const auto run = runIn (folder, "bundle=$(realpath \"$2\") && mkdir $'pl\\xe9' && cp -R \"$bundle\" $'pl\\xe9/' && "
                                    "\"$1\" --make-demo in.wav --seconds 1 >/dev/null && "
                                    "\"$1\" $'pl\\xe9/'\"${bundle##*/}\" in.wav out.wav --quiet");
    EXPECT_EQ (run.exitCode, 0u) << run.err;
    EXPECT_TRUE (run.out.startsWith ("plug-in:    TarsineR7s (pl\\xe9/")) << run.out;
    EXPECT_TRUE (existsIn (folder, "out.wav"));
}
