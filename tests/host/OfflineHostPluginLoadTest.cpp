#include "OfflineHostRun.h"

#include <sys/stat.h>
#include <unistd.h>

// A plug-in that cannot be loaded for want of file descriptors or memory gets the system's reason,
// not "no VST3 plug-in found"; that is for a bundle that holds no plug-in, and says why where the
// system's loader does.
using namespace offlinehostrun;

namespace
{
// Runs a shell line in the folder: the host is "$1", the plug-in "$2", in.wav a second of the
// demo programme, and the host's standard error goes to a file of its own.
HostRun runIn (const Folder& folder, const juce::String& script, const char* plugin = TARSINE_VST3_PATH)
{
    return runShell (folder.folder,
                     "cd \"${0%/*}\" || exit 99\n[ -f in.wav ] || \"$1\" --make-demo in.wav --seconds 1 >/dev/null || exit 98\n{\n"
                         + script + "\n} 2>\"$0\"",
                     { TARSINE_OFFLINE_HOST, plugin });
}

// Runs the host, as the shell line `limit` leaves it, over a range of limits; where
// untilPastTheLoad, only up to the first run that gets past loading the plug-in, which is given a
// few seconds (with a limit past that, the framework inside a plug-in waits long for a thread it
// cannot start). The error lines of the runs that failed, and the runs that ended other than with
// status 0 or 2 (or were given up).
struct LimitScan
{
    juce::StringArray errors;
    juce::StringArray otherEnds;
};

bool failedBeforeOrWhileLoading (const HostRun& run)
{
    for (const auto* start : { "error: cannot start a thread", "error: cannot load the plug-in", "error: no VST3 plug-in found" })
        if (run.err.startsWith (start))
            return true;
    const auto givenUp = run.exitCode == 124;
    return run.exitCode != 0 && run.exitCode != 2 && ! givenUp;
}

LimitScan scanLimits (const Folder& folder, const char* limit, int from, int to, int step, const char* plugin,
                      bool untilPastTheLoad)
{
    LimitScan scan;
    for (int value = from; value <= to; value += step)
    {
        const auto run = runIn (folder, "(" + juce::String (limit) + " " + juce::String (value) + " && exec "
                                            + (untilPastTheLoad ? "timeout 5 " : "") + "\"$1\" \"$2\" in.wav out.wav --quiet)",
                                plugin);
        if (run.exitCode == 2)
            scan.errors.add (juce::String (value) + ": " + run.err.trimEnd());
        else if (run.exitCode != 0 && run.exitCode != 127) // 127: the host itself could not be started
            scan.otherEnds.add (juce::String (value) + ": status " + juce::String (run.exitCode) + " " + run.err);

        if (untilPastTheLoad && ! failedBeforeOrWhileLoading (run))
            break;
    }
    return scan;
}

// Whether some error line (of a limit that left the load short) ends with the system's reason.
bool someLoadFailsWith (const juce::StringArray& errors, const juce::String& reason)
{
    for (const auto& line : errors)
        if (line.contains ("error: cannot load the plug-in ") && line.endsWith (": " + reason))
            return true;
    return false;
}

juce::String noPluginFound (const juce::StringArray& errors)
{
    for (const auto& line : errors)
        if (line.contains ("no VST3 plug-in found"))
            return line;
    return {};
}
} // namespace

// Every limit on descriptors from too few to start with to enough: each run renders or says which
// file it could not open and why.
TEST (OfflineHostPluginLoad, TooFewFileDescriptorsGiveTheSystemsReason)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs more descriptors than these limits leave";
#endif
    Folder folder;
    const auto scan = scanLimits (folder, "ulimit -n", 5, 14, 1, TARSINE_VST3_PATH, false);
    EXPECT_EQ (scan.otherEnds.joinIntoString ("\n"), "");
    EXPECT_EQ (noPluginFound (scan.errors), "");
    EXPECT_TRUE (someLoadFailsWith (scan.errors, "Too many open files")) << scan.errors.joinIntoString ("\n");
    for (const auto& line : scan.errors)
        EXPECT_TRUE (line.endsWith ("Too many open files")) << line;
}

// Limits on the address space from too little to start with to enough to load the plug-in. The
// test plug-in holds no state of its own, so the framework inside it cannot fail in ways of its
// own on the way.
TEST (OfflineHostPluginLoad, TooLittleMemoryGivesTheSystemsReason)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs more memory than these limits leave";
#endif
    Folder folder;
    const auto scan = scanLimits (folder, "ulimit -v", 10000, 100000, 1000, TARSINE_BAD_SAMPLE_PLUGIN_PATH, true);
    EXPECT_EQ (noPluginFound (scan.errors), "");
    EXPECT_TRUE (someLoadFailsWith (scan.errors, "Cannot allocate memory")) << scan.errors.joinIntoString ("\n");
}

// Bundles that hold no plug-in say so, with the loader's reason where it gives one; a binary the
// user may not read, or whose name the framework cannot take, gets the reason why it is not loaded.
TEST (OfflineHostPluginLoad, ABundleWithoutAPluginSaysSoAndWhy)
{
    const struct
    {
        const char* name;
        const char* makeBundle; // makes the bundle in the folder
        const char* err;
        const char* bundle = "x.vst3";
    } cases[] = {
        { "an empty folder", "mkdir x.vst3", "error: no VST3 plug-in found in x.vst3\n" },
        { "a file", "echo text >x.vst3", "error: no VST3 plug-in found in x.vst3\n" },
        { "a binary that is no program", "mkdir -p x.vst3/Contents/$(uname -m)-linux && head -c 4096 /dev/zero >x.vst3/Contents/$(uname -m)-linux/x.so",
          "error: no VST3 plug-in found in x.vst3 (invalid ELF header)\n" },
        { "a library that is no plug-in",
          "mkdir -p x.vst3/Contents/$(uname -m)-linux && cp \"$(ldconfig -p | grep -m1 'libz.so.1 .*x86-64' | sed 's/.*=> //')\" "
          "x.vst3/Contents/$(uname -m)-linux/x.so",
          "error: no VST3 plug-in found in x.vst3\n" },
        { "a bundle whose name is not UTF-8", "mkdir $'x\\xe9.vst3'",
          "error: cannot load the plug-in x\\xe9.vst3: the name of its bundle is not UTF-8, and the framework that loads "
          "plug-ins reads names as UTF-8\n",
          "$'x\\xe9.vst3'" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folder folder;
        const auto run = runIn (folder, juce::String (c.makeBundle) + " && \"$1\" " + c.bundle + " in.wav out.wav --quiet");
        EXPECT_EQ (run.exitCode, 2u);
        EXPECT_EQ (run.err, c.err);
        EXPECT_FALSE ((folder / "out.wav").exists());
    }
}

// A binary the user may not read, and one on a file system that runs nothing (mounted noexec).
TEST (OfflineHostPluginLoad, ABinaryTheSystemWillNotLoadGetsItsReason)
{
    Folder folder;
    ASSERT_EQ (::chmod (folder.folder.getFullPathName().toRawUTF8(), 0777), 0);
    // The framework takes the binary's name from the bundle's.
    const auto copy = "cp -R \"$(realpath \"$2\")\" x.vst3 && mv x.vst3/Contents/*/*.so x.vst3/Contents/$(uname -m)-linux/x.so && "
                      "chmod -R a+rX x.vst3 in.wav && ";

    if (::geteuid() == 0)
    {
        const auto unreadable = runIn (folder, juce::String (copy) + "chmod 000 x.vst3/Contents/*/*.so && "
                                                   "HOME=\"$PWD\" setpriv --reuid=65534 --regid=65534 --clear-groups \"$1\" x.vst3 in.wav out.wav --quiet",
                                       TARSINE_BAD_SAMPLE_PLUGIN_PATH);
        EXPECT_EQ (unreadable.exitCode, 2u);
        EXPECT_EQ (unreadable.err, "error: cannot load the plug-in x.vst3: Permission denied\n");
        EXPECT_EQ (runShell (folder.folder, "rm -rf \"${0%/*}/x.vst3\"", {}).exitCode, 0u);
    }

    // Room for a sanitized build of the plug-in too, some hundreds of megabytes.
    const auto noexec = runIn (folder, "mkdir mounted && mount -t tmpfs -o noexec,size=1g tmpfs mounted || exit 77\n"
                                       "cp -R \"$(realpath \"$2\")\" mounted/x.vst3 && mv mounted/x.vst3/Contents/*/*.so "
                                       "mounted/x.vst3/Contents/$(uname -m)-linux/x.so && \"$1\" mounted/x.vst3 in.wav out.wav --quiet; "
                                       "status=$?; umount mounted; exit $status",
                               TARSINE_BAD_SAMPLE_PLUGIN_PATH);
    if (noexec.exitCode == 77)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ (noexec.exitCode, 2u);
    EXPECT_EQ (noexec.err, "error: cannot load the plug-in mounted/x.vst3: Operation not permitted\n");
}
