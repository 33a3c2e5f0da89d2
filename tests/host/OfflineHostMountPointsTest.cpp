#include "OfflineHostRun.h"

// A file mounted over the target (a bind mount, as containers have them) cannot be replaced by
// renaming, so it is refused before anything is rendered, and both files stay as they were. A
// folder on the path that is a mount point is an ordinary folder to write in.
using namespace offlinehostrun;

namespace
{
// Runs `script` as root in a mount namespace of its own, so that its mounts end with it, from
// inside the folder, with the host, the plug-in and the input as "$1" to "$3"; its standard
// output and standard error together. Empty where this machine lets no test mount anything.
juce::String runWithMounts (const Folder& folder, const juce::String& script)
{
    juce::ChildProcess shell;
    // The folder is itself mounted first: a mount point on the way to every target.
    const auto setUp = "mount --bind \"$4\" \"$4\" 2>/dev/null || exit 98\ncd \"$4\" || exit 99\n";
    if (! shell.start (juce::StringArray { "unshare", "-m", "bash", "-c", setUp + script, "bash",
                                           TARSINE_OFFLINE_HOST, TARSINE_VST3_PATH, "in.wav", folder.folder.getFullPathName() },
                       juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    const auto out = shell.readAllProcessOutput();
    shell.waitForProcessToFinish (600000);
    return shell.getExitCode() == 98 || out.startsWith ("unshare:") ? juce::String() : out;
}

// Writes the demo programme to in.wav: the input of every render here.
void writeInput (const Folder& folder)
{
    ASSERT_EQ (runShell (folder.folder, "exec \"$@\" >/dev/null 2>\"$0\"",
                         { TARSINE_OFFLINE_HOST, "--make-demo", (folder / "in.wav").getFullPathName(), "--seconds", "1" })
                   .exitCode,
               0u);
}
} // namespace

TEST (OfflineHostMountPoints, ATargetThatIsAMountPointIsRefusedBeforeRendering)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";

    const struct
    {
        const char* name;
        const char* command; // with the host as "$1", the plug-in as "$2" and the input as "$3"
        const char* refused; // the path in the message
    } cases[] = {
        { "a render", "\"$1\" \"$2\" \"$3\" out.wav --quiet", "out.wav" },
        { "a render through a link", "ln -s out.wav link.wav && \"$1\" \"$2\" \"$3\" link.wav --quiet; status=$?; rm link.wav; (exit $status)", "link.wav" },
        { "the demo programme", "\"$1\" --make-demo out.wav --seconds 1", "out.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folder folder;
        writeInput (folder);
        ASSERT_TRUE ((folder / "out.wav").replaceWithText ("an earlier render"));
        ASSERT_TRUE ((folder / "mounted.wav").replaceWithText ("the mounted file"));

        const auto out = runWithMounts (folder, "mount --bind mounted.wav out.wav || exit 97\n" + juce::String (c.command)
                                                    + " 2>&1\necho \"status $?\"\nls -A\numount out.wav\ncat out.wav mounted.wav");
        if (out.isEmpty())
            GTEST_SKIP() << "this machine does not let the test mount anything";

        EXPECT_EQ (out, "error: cannot write " + juce::String (c.refused) + ": it is a mount point, which cannot be replaced\n"
                        "status 2\nin.wav\nmounted.wav\nout.wav\nan earlier renderthe mounted file");
    }
}

// A mounted folder, whether the target's own or one further up, is written in as any other.
TEST (OfflineHostMountPoints, AMountedFolderIsWrittenInAsAnyOther)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";

    Folder folder;
    writeInput (folder);
    ASSERT_TRUE ((folder / "elsewhere/renders").createDirectory().wasOk());
    ASSERT_TRUE ((folder / "mounted").createDirectory().wasOk());

    const auto out = runWithMounts (folder, "mount --bind elsewhere mounted || exit 97\n"
                                            "\"$1\" \"$2\" \"$3\" mounted/renders/out.wav --quiet >/dev/null 2>&1 && "
                                            "\"$1\" --make-demo mounted/demo.wav --seconds 1 >/dev/null 2>&1\n"
                                            "echo \"status $?\"");
    if (out.isEmpty())
        GTEST_SKIP() << "this machine does not let the test mount anything";

    EXPECT_EQ (out, "status 0\n");
    EXPECT_EQ (readWav (folder / "elsewhere/renders/out.wav").getNumSamples(), 48000);
    EXPECT_EQ (readWav (folder / "elsewhere/demo.wav").getNumSamples(), 48000);
    EXPECT_EQ (Folder::namesIn (folder / "elsewhere"), juce::StringArray ({ "demo.wav", "renders" }));
}
