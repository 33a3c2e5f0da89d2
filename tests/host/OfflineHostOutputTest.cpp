#include "CraftedWav.h"
#include "OfflineHostRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What the host leaves at and beside its target: the permissions and links the user set, and a
// true reason when it cannot write.
using namespace offlinehostrun;

namespace
{
constexpr juce::int64 fiveSeconds = 5 * craftedwav::rate;

mode_t modeOf (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}
} // namespace

// Replacing a file keeps its permissions: one only its owner may read stays so, and one the
// creation mask would narrow keeps what was set.
TEST (OfflineHostOutput, TheReplacedFileKeepsItsPermissions)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });

    for (const mode_t mode : { 0600u, 0640u, 0664u })
    {
        SCOPED_TRACE (mode);
        const auto target = folder / "out.wav";
        ASSERT_TRUE (target.replaceWithText ("an earlier render"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);

        const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), target.getFullPathName() },
                                  "umask 022");
        ASSERT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (readWav (target).getNumSamples(), craftedwav::rate);
        EXPECT_EQ (modeOf (target) & 07777, mode);
    }

    // A new file is made as any other: as the creation mask allows.
    const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), (folder / "new.wav").getFullPathName() },
                              "umask 027");
    ASSERT_EQ (run.exitCode, 0u) << run.err;
    EXPECT_EQ (modeOf (folder / "new.wav") & 07777, 0640u);
}

// A file its owner has made read-only is refused as writing it in place would be, and stays as it
// was. Root may write anything, so the host runs as an ordinary user for this.
TEST (OfflineHostOutput, RefusesAFileTheUserMayNotWrite)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    const auto target = folder / "out.wav";
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);

    juce::String launcher;
    Folder home;
    if (::geteuid() == 0)
    {
        // The user "nobody" owns the folder (so may make files in it) but not the file.
        for (const auto& owned : { folder.folder, home.folder })
            ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 0, 0), 0);
        launcher = "env HOME=" + home.folder.getFullPathName() + " setpriv --reuid=65534 --regid=65534 --clear-groups";
    }

    const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), target.getFullPathName() }, {}, launcher);
    EXPECT_NE (run.exitCode, 0u);
    EXPECT_TRUE (run.err.contains ("error: cannot write " + target.getFullPathName() + ": Permission denied")) << run.err;
    EXPECT_EQ (target.loadFileAsString(), "an earlier render");
    EXPECT_EQ (modeOf (target) & 07777, 0444u);
    EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out.wav" }));
}

// A symbolic link at the output path stays a link: the file it names receives the render, and the
// new file is made beside that file, not beside the link. A link to a file not yet made leads to
// where the file is made.
TEST (OfflineHostOutput, WritesThroughASymbolicLink)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    ASSERT_TRUE ((folder / "renders").createDirectory().wasOk());

    const struct
    {
        const char* name;
        bool targetExists;
    } cases[] = { { "a link to a file", true }, { "a link to a file not yet made", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto real = folder / "renders/real.wav";
        const auto link = folder / "link.wav";
        real.deleteFile();
        link.deleteFile();
        if (c.targetExists)
        {
            ASSERT_TRUE (real.replaceWithText ("an earlier render"));
        }
        ASSERT_EQ (::symlink ("renders/real.wav", link.getFullPathName().toRawUTF8()), 0); // relative, as users make them

        const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), link.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_TRUE (S_ISLNK (modeOf (link)));
        EXPECT_EQ (link.getLinkedTarget(), real);
        EXPECT_EQ (readWav (real).getNumSamples(), craftedwav::rate);
        EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "link.wav", "renders" }));
        EXPECT_EQ (Folder::namesIn (folder / "renders"), juce::StringArray ({ "real.wav" }));
    }
}

// Outputs that are no file to replace: a folder, a named pipe or a device (renaming over /dev/null
// would put a plain file in its place; a pipe of the test's own stands in for it), a link that
// leads round in a circle.
TEST (OfflineHostOutput, RefusesAnOutputThatIsNoFile)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    ASSERT_TRUE ((folder / "sub").createDirectory().wasOk());
    ASSERT_EQ (::symlink ("loop-b.wav", (folder / "loop-a.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("loop-a.wav", (folder / "loop-b.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo ((folder / "pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        juce::String output;
        const char* reason;
    } cases[] = {
        { (folder / "sub").getFullPathName(), "it is a folder" },
        { (folder / "pipe.wav").getFullPathName(), "it is a pipe" },
        { (folder / "loop-a.wav").getFullPathName(), "Too many levels of symbolic links" },
    };

    for (const auto& c : cases)
    {
        const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), c.output });
        EXPECT_NE (run.exitCode, 0u) << c.output;
        EXPECT_TRUE (run.err.contains ("error: cannot write " + c.output + ": " + c.reason)) << run.err;
    }
    EXPECT_TRUE (S_ISFIFO (modeOf (folder / "pipe.wav")));
    EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "loop-a.wav", "loop-b.wav", "pipe.wav", "sub" }));
}

// A disk that fills: the message says so, because the system says so; nothing is left behind.
// A small file system of the test's own, where the system lets root make one, stands in for the
// disk; it lives only as long as the shell that made it, so the shell lists what is left on it.
TEST (OfflineHostOutput, ADiskThatFillsIsReportedAsFull)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a small file system needs root";

    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { 30 * craftedwav::rate });
    ASSERT_TRUE ((folder / "disk").createDirectory().wasOk());
    const auto disk = (folder / "disk").getFullPathName();

    const char* script = "mount -t tmpfs -o size=1m none \"$1\" || exit 99\n"
                         "printf earlier >\"$1/out.wav\"\n"
                         "\"$2\" \"$3\" \"$4\" \"$1/out.wav\" --quiet 2>&1\n"
                         "echo \"status $?\"; ls -A \"$1\"; cat \"$1/out.wav\"";
    juce::ChildProcess shell;
    ASSERT_TRUE (shell.start (juce::StringArray { "unshare", "-m", "bash", "-c", script, "bash", disk, TARSINE_OFFLINE_HOST,
                                                  TARSINE_VST3_PATH, (folder / "in.wav").getFullPathName() },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto out = shell.readAllProcessOutput();
    shell.waitForProcessToFinish (600000);
    if (shell.getExitCode() == 99 || out.contains ("unshare:"))
        GTEST_SKIP() << "this machine does not let the test mount a file system: " << out;

    EXPECT_TRUE (out.contains ("error: could not write " + disk + "/out.wav: No space left on device")) << out;
    EXPECT_TRUE (out.endsWith ("status 2\nout.wav\nearlier")) << out;
}

