#include "CraftedWav.h"
#include "OfflineHostRun.h"

#include <sys/stat.h>
#include <unistd.h>

// The file that replaces a user's file is open to exactly whom the old one was: its access ACL,
// its owner and group, its set-ID bits, and never to anyone more, even while it is being written.
using namespace offlinehostrun;

namespace
{
constexpr gid_t staff = 50;
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

struct stat statusOf (const juce::File& file)
{
    struct stat info {};
    EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info;
}

// A shell line that runs what follows from inside the folder.
juce::String from (const juce::File& folder)
{
    return "cd " + folder.getFullPathName().quoted ('\'') + " || exit 99";
}

// Runs a shell script in the folder; its standard output, and a failure with its standard error.
juce::String shellIn (const Folder& folder, const juce::String& script)
{
    const auto run = runShell (folder.folder, from (folder.folder) + "\n" + script + " 2>\"$0\"", {});
    EXPECT_EQ (run.exitCode, 0u) << script << ": " << run.err;
    return run.out;
}

// The whole ACL as the system's tool shows it, owner and group included, by number.
juce::String aclOf (const Folder& folder, const char* name)
{
    return shellIn (folder, "getfacl -n " + juce::String (name));
}

// The host as the user "nobody" in the groups given ("--clear-groups" for none), with a home of
// its own.
juce::String asNobody (const Folder& home, const char* groups)
{
    EXPECT_EQ (::chown (home.folder.getFullPathName().toRawUTF8(), nobody, nogroup), 0);
    return "env -u DISPLAY HOME=" + home.folder.getFullPathName() + " setpriv --reuid=65534 --regid=65534 " + groups;
}

// Renders in.wav to out.wav, or writes the demo programme to it, from inside the folder.
HostRun writeOutput (const Folder& folder, bool demo, const juce::String& launcher = {})
{
    if (! demo)
        return runHost (folder.folder, { "in.wav", "out.wav" }, from (folder.folder), launcher);
    return runShell (folder.folder, from (folder.folder) + "\nexec " + launcher + " \"$@\" 2>\"$0\"",
                     { TARSINE_OFFLINE_HOST, "--make-demo", "out.wav", "--seconds", "1" });
}

bool root()
{
    return ::geteuid() == 0;
}
} // namespace

// A replaced file keeps its access ACL exactly, as cp -p and sed -i keep it: a named user or
// group keeps what it had, and the owning group gains nothing (the mask shown in the group's
// permission bits is not the group's). A default ACL on the folder, which a new file takes at
// creation, does not stay on a file whose old self did not have it.
TEST (OfflineHostPermissions, TheReplacedFileKeepsItsAccessAclExactly)
{
    if (! root())
        GTEST_SKIP() << "giving files to the staff group needs root";

    const struct
    {
        const char* name;
        const char* folderSetUp;
        const char* targetSetUp;
    } cases[] = {
        { "a named user who may read", "", "chgrp staff out.wav && chmod 600 out.wav && setfacl -m u:nobody:r out.wav" },
        { "a named user who may write", "", "chgrp staff out.wav && chmod 600 out.wav && setfacl -m u:nobody:rw out.wav" },
        { "a named group", "", "chmod 600 out.wav && setfacl -m g:staff:rw,o::r out.wav" },
        { "a folder's default ACL over a file without one", "setfacl -d -m u:nobody:rwx .", "chmod 640 out.wav" },
        { "a folder's default ACL over a file with its own", "setfacl -d -m u:nobody:rwx,g:staff:rwx .",
          "chmod 600 out.wav && setfacl -m u:daemon:r out.wav" },
    };

    for (const auto& c : cases)
        for (const auto demo : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (demo ? ", the demo programme" : ", a render"));
            Folder folder;
            craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
            ASSERT_TRUE ((folder / "out.wav").replaceWithText ("an earlier render"));
            shellIn (folder, juce::String (c.folderSetUp) + "\n" + c.targetSetUp);
            const auto before = aclOf (folder, "out.wav");

            const auto run = writeOutput (folder, demo);
            ASSERT_EQ (run.exitCode, 0u) << run.err;
            EXPECT_GT (readWav (folder / "out.wav").getNumSamples(), 0);
            EXPECT_EQ (aclOf (folder, "out.wav"), before);
        }
}

// Where /proc is not mounted (a bare chroot, say), the ACL is read through the file itself.
TEST (OfflineHostPermissions, TheAccessAclIsKeptWithoutProc)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime cannot start without /proc";
#endif
    if (! root())
        GTEST_SKIP() << "hiding /proc needs root";

    Folder folder;
    ASSERT_TRUE ((folder / "out.wav").replaceWithText ("an earlier render"));
    shellIn (folder, "chmod 600 out.wav && setfacl -m u:nobody:r out.wav");
    const auto before = aclOf (folder, "out.wav");

    const auto run = runShell (folder.folder,
                               "exec unshare -m bash -c 'mount -t tmpfs none /proc || exit 98; cd \"$1\" && exec \"$2\" "
                               "--make-demo out.wav --seconds 1 >/dev/null' bash \"$@\" 2>\"$0\"",
                               { folder.folder.getFullPathName(), TARSINE_OFFLINE_HOST });
    if (run.exitCode == 98 || run.err.startsWith ("unshare:"))
        GTEST_SKIP() << "this machine does not let the test mount anything: " << run.err;
    ASSERT_EQ (run.exitCode, 0u) << run.err;
    EXPECT_EQ (readWav (folder / "out.wav").getNumSamples(), 48000);
    EXPECT_EQ (aclOf (folder, "out.wav"), before);
}

// While the new file is written, no one but its maker may open it, whatever the old file or the
// folder's default ACL allow: a reader let in then would keep the file open once it is complete.
TEST (OfflineHostPermissions, TheUnfinishedFileIsOpenToItsMakerAlone)
{
    Folder folder;
    const auto frames = 20LL * 60 * craftedwav::rate; // far longer than the test looks at it
    craftedwav::writeFile (folder / "in.wav", { 0, frames * craftedwav::frameBytes });
    ASSERT_EQ (::truncate ((folder / "in.wav").getFullPathName().toRawUTF8(), (folder / "in.wav").getSize() + frames * craftedwav::frameBytes), 0);
    ASSERT_TRUE ((folder / "out.wav").replaceWithText ("an earlier render"));
    shellIn (folder, "setfacl -d -m u:nobody:rwx,o::r . && chmod 664 out.wav && setfacl -m u:nobody:r out.wav");

    // The mode of the unfinished file once the render is filling it, then the host is stopped.
    const auto script = from (folder.folder) + "\n\"$@\" >/dev/null 2>\"$0\" & host=$!\n"
                        "for i in $(seq 6000); do\n"
                        "  for f in .out_temp*; do [ -f \"$f\" ] && [ $(stat -c %s \"$f\") -gt 1000000 ] && break 2; done\n"
                        "  sleep 0.02\n"
                        "done\n"
                        "stat -c %a \"$f\"; kill $host; wait $host";
    const auto run = runShell (folder.folder, script,
                               { TARSINE_OFFLINE_HOST, TARSINE_VST3_PATH, "in.wav", "out.wav", "--quiet" });
    EXPECT_EQ (run.out.trim(), juce::String ("600")) << run.err;
    EXPECT_EQ ((folder / "out.wav").loadFileAsString(), "an earlier render");
}

// The system clears a file's set-user-ID and set-group-ID bits when a user without the
// privilege to keep them writes it: an ordinary user's own file keeps them all the same, as the
// permissions are given once the last byte is written.
TEST (OfflineHostPermissions, AnOrdinaryUsersOwnFileKeepsItsSetIdBits)
{
    if (! root())
        GTEST_SKIP() << "acting as another user needs root";

    for (const mode_t mode : { 04755u, 02755u, 06750u, 01755u })
    {
        SCOPED_TRACE (mode);
        Folder folder, home;
        craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
        ASSERT_TRUE ((folder / "out.wav").replaceWithText ("an earlier render"));
        for (const auto& owned : { folder.folder, folder / "out.wav" })
            ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), nobody, nogroup), 0);
        ASSERT_EQ (::chmod ((folder / "out.wav").getFullPathName().toRawUTF8(), mode), 0);

        const auto run = writeOutput (folder, false, asNobody (home, "--clear-groups"));
        ASSERT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (readWav (folder / "out.wav").getNumSamples(), craftedwav::rate);
        const auto info = statusOf (folder / "out.wav");
        EXPECT_EQ (info.st_mode & 07777, mode);
        EXPECT_EQ (info.st_uid, nobody);
        EXPECT_EQ (info.st_gid, nogroup);
    }
}

// Another user's file that an ordinary user may write: the new file is the writer's, as only
// root may give a file away, but it keeps the old file's group where the writer belongs to it;
// where the writer does not, the group the file now has gets no more than everyone else had.
TEST (OfflineHostPermissions, AnotherUsersFileGivesNoNewGroupMoreThanItHad)
{
    if (! root())
        GTEST_SKIP() << "acting as another user needs root";

    const struct
    {
        const char* name;
        const char* groups; // nobody's
        const char* targetSetUp;
        gid_t group;
        const char* acl; // as getfacl -c -n shows it, the owner and group lines left out
    } cases[] = {
        { "a member of the file's group", "--groups=50", "chmod 664 out.wav", staff, "user::rw-\ngroup::rw-\nother::r--\n" },
        { "not a member, writing as anyone may", "--clear-groups", "chmod 662 out.wav", nogroup,
          "user::rw-\ngroup::-w-\nother::-w-\n" },
        { "not a member, named in the ACL", "--clear-groups", "chmod 640 out.wav && setfacl -m u:nobody:rw out.wav", nogroup,
          "user::rw-\nuser:65534:rw-\ngroup::---\nmask::rw-\nother::---\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folder folder, home;
        craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
        ASSERT_TRUE ((folder / "out.wav").replaceWithText ("an earlier render"));
        ASSERT_EQ (::chown (folder.folder.getFullPathName().toRawUTF8(), nobody, nogroup), 0);
        ASSERT_EQ (::chown ((folder / "out.wav").getFullPathName().toRawUTF8(), 0, staff), 0);
        shellIn (folder, c.targetSetUp);

        const auto run = writeOutput (folder, false, asNobody (home, c.groups));
        ASSERT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (readWav (folder / "out.wav").getNumSamples(), craftedwav::rate);
        const auto info = statusOf (folder / "out.wav");
        EXPECT_EQ (info.st_uid, nobody);
        EXPECT_EQ (info.st_gid, c.group);
        EXPECT_EQ (shellIn (folder, "getfacl -c -n out.wav").trimEnd() + "\n", juce::String (c.acl));
    }
}

// On a file system that keeps no ACLs the permission bits are all there is, and they are kept,
// the creation mask notwithstanding; a group the file could not keep gets no more than everyone
// else had. The system's answer there is injected into the calls that read and set an ACL.
TEST (OfflineHostPermissions, WithoutAclsThePermissionBitsAreKept)
{
    const struct
    {
        const char* name;
        bool asNobody; // not in the file's group
        mode_t mode, expected;
    } cases[] = {
        { "the owner's file", false, 0604, 0604 },
        { "another user's file", true, 0662, 0622 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.asNobody && ! root())
            continue; // acting as another user needs root

        Folder folder, home;
        craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
        ASSERT_TRUE ((folder / "out.wav").replaceWithText ("an earlier render"));
        ASSERT_EQ (::chmod ((folder / "out.wav").getFullPathName().toRawUTF8(), c.mode), 0);
        if (c.asNobody)
        {
            ASSERT_EQ (::chown (folder.folder.getFullPathName().toRawUTF8(), nobody, nogroup), 0);
            ASSERT_EQ (::chown ((folder / "out.wav").getFullPathName().toRawUTF8(), 0, staff), 0);
        }

        const auto launcher = (c.asNobody ? asNobody (home, "--clear-groups") : juce::String())
                              + " strace -f -qq -o /dev/null -e inject=getxattr,lgetxattr,fgetxattr,setxattr,fsetxattr:error=EOPNOTSUPP";
        const auto run = runHost (folder.folder, { "in.wav", "out.wav" }, from (folder.folder) + "\numask 077", launcher);
        ASSERT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (readWav (folder / "out.wav").getNumSamples(), craftedwav::rate);
        EXPECT_EQ (statusOf (folder / "out.wav").st_mode & 07777, c.expected);
    }
}

// The permissions are given once the audio is written: where the system refuses them, the new
// file is given up then, and the target stays as it was.
TEST (OfflineHostPermissions, ANewFileThatCannotTakeTheOldPermissionsIsGivenUp)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime makes system calls of its own, and its leak checker cannot run, under strace";
#endif
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    ASSERT_TRUE ((folder / "out.wav").replaceWithText ("an earlier render"));

    const auto run = runHost (folder.folder, { "in.wav", "out.wav" }, from (folder.folder),
                              "strace -f -qq -o /dev/null -e inject=fsetxattr:error=EPERM");
    EXPECT_EQ (run.exitCode, 2u);
    EXPECT_EQ (run.err, "error: cannot write out.wav (cannot give the new file the permissions of the old: "
                        "Operation not permitted)\n");
    EXPECT_EQ ((folder / "out.wav").loadFileAsString(), "an earlier render");
    EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out.wav" }));
}
