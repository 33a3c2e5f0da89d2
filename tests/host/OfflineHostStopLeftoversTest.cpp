#include "CraftedWav.h"
#include "OfflineHostRun.h"

#include <csignal>
#include <unistd.h>

// A stop that cannot remove the unfinished file says so, and names it, as a failed write does:
// no file is left in a user's folder without a word.
using namespace offlinehostrun;

// The folder made immutable (chattr +i) while the render writes into it, then the host stopped:
// by a signal sent to stop it, which a thread of its own takes, and by a fault's signal, taken in
// a handler. The file stays, and the host names it with the system's reason, the folder as the
// path gave it, a control character in it escaped so that the message stays one line.
TEST (OfflineHostStopLeftovers, AStopThatCannotRemoveTheUnfinishedFileNamesIt)
{
    const struct
    {
        int signal;
        const char* status;
        const char* description;
        const char* folder; // the output's, in the test's folder, as printf's format gives its bytes
        const char* shown;
    } cases[] = {
        { SIGTERM, "143", "Terminated", "renders", "renders" },
        { SIGTERM, "143", "Terminated", "new\\nline", "new\\x0aline" },
        { SIGTERM, "143", "Terminated", "caf\\xe9", "caf\\xe9" }, // Latin-1, not UTF-8
#if ! defined(__SANITIZE_ADDRESS__) // the sanitizer reports a fault's signal as a crash of its own
        { SIGSEGV, "139", "Segmentation fault", "renders", "renders" },
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description + juce::String (" in ") + c.shown);
        Folder folder;
        const auto frames = 20LL * 60 * craftedwav::rate; // far longer than the test waits
        const auto input = folder / "in.wav";
        craftedwav::writeFile (input, { 0, frames * craftedwav::frameBytes });
        ASSERT_EQ (::truncate (input.getFullPathName().toRawUTF8(), input.getSize() + frames * craftedwav::frameBytes), 0);

        // The folder is made by the shell: its name need not be text the framework can hold.
        const auto script = "cd \"$1\" || exit 99\nrenders=$(printf \"$2\")\nshift 2\n"
                            "mkdir \"$renders\" && printf 'an earlier render' >\"$renders/out.wav\" || exit 98\nulimit -c 0\n"
                            "\"$@\" \"$renders/out.wav\" --quiet >/dev/null 2>\"$0\" & host=$!\n"
                            "for i in $(seq 6000); do\n"
                            "  for f in \"$renders\"/.out_temp*; do [ -f \"$f\" ] && [ $(stat -c %s \"$f\") -gt 1000000 ] && break 2; done\n"
                            "  sleep 0.02\n"
                            "done\n"
                            "trap 'chattr -i \"$renders\"' EXIT\n"
                            "chattr +i \"$renders\" 2>/dev/null || { kill -KILL $host; exit 97; }\n"
                            "kill -"
                            + juce::String (c.signal) + " $host; wait $host\necho \"status $?\"\nLC_ALL=C ls -A \"$renders\"\n"
                              "[ \"$(cat \"$renders/out.wav\")\" = 'an earlier render' ] && echo kept";
        const auto run = runShell (folder.folder, script,
                                   { folder.folder.getFullPathName(), c.folder, TARSINE_OFFLINE_HOST, TARSINE_VST3_PATH,
                                     "in.wav" });
        if (run.exitCode == 97)
            GTEST_SKIP() << "this file system keeps no immutable attribute";

        const auto lines = juce::StringArray::fromLines (run.out.trimEnd());
        ASSERT_EQ (lines.size(), 4) << run.out;
        EXPECT_EQ (lines[0], "status " + juce::String (c.status));
        const auto leftover = lines[1]; // ls sorts "." first
        EXPECT_TRUE (leftover.startsWith (".out_temp")) << run.out;
        EXPECT_EQ (lines[2], "out.wav");
        EXPECT_EQ (run.err, "error: stopped (" + juce::String (c.description) + "); the unfinished file "
                                + juce::String (c.shown) + "/" + leftover + " could not be removed (Operation not permitted)\n");
        EXPECT_EQ (lines[3], "kept");
    }
}
