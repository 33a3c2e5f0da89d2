#include "offline_host/TemporaryName.h"

#include "CraftedWav.h"
#include "OfflineHostRun.h"

#include <sys/stat.h>
#include <unistd.h>

// A path means what the system makes of it: links are followed from where they really are, ".."
// leads out of the folder a link leads to, a trailing slash names a folder, and a standard stream
// is what it is. The host writes the file the system would open, and no other.
using namespace offlinehostrun;

namespace
{
mode_t modeOf (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}

uid_t ownerOf (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_uid : (uid_t) -1;
}

void makeLink (const char* text, const juce::File& link)
{
    ASSERT_EQ (::symlink (text, link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

juce::String linkText (const juce::File& link)
{
    char text[4096];
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text));
    return length < 0 ? juce::String() : juce::String::fromUTF8 (text, (int) length);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The frames of audio in a WAV file; -1 where there is none.
int framesIn (const juce::File& file)
{
    return file.existsAsFile() ? readWav (file).getNumSamples() : -1;
}

// A shell line that runs the host from inside the folder, so that paths may be relative to it.
juce::String from (const juce::File& folder)
{
    return "cd " + folder.getFullPathName().quoted ('\'') + " || exit 99";
}

HostRun makeDemoIn (const juce::File& folder, const juce::String& output)
{
    juce::ChildProcess process;
    HostRun run;
    if (! process.start (juce::StringArray { "/bin/bash", "-c", "cd \"$0\" && exec \"$@\" 2>&1", folder.getFullPathName(),
                                             TARSINE_OFFLINE_HOST, "--make-demo", output, "--seconds", "1" },
                         juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "cannot start the host";
        return run;
    }
    run.err = process.readAllProcessOutput();
    process.waitForProcessToFinish (600000);
    run.exitCode = process.getExitCode();
    return run;
}

// An ordinary user, "nobody", for the cases that root's privileges would hide; its home is a
// folder of its own.
juce::String asNobody (const Folder& home)
{
    EXPECT_EQ (::chown (home.folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    return "env HOME=" + home.folder.getFullPathName() + " setpriv --reuid=65534 --regid=65534 --clear-groups";
}

// Renders go to proj/renders, a link to ../scratch/renders, where latest.wav is a link to
// ../takes/t3.wav. The system reads that from scratch/renders, where the link really is: it names
// scratch/takes/t3.wav. Read as text from proj/renders, it would name proj/takes/t3.wav.
struct LinkedRenders
{
    LinkedRenders()
    {
        for (const auto* name : { "proj/takes", "scratch/renders", "scratch/takes" })
            EXPECT_TRUE ((root / name).createDirectory().wasOk());
        craftedwav::writeFile (root / "in.wav", { craftedwav::rate });
        craftedwav::writeFile (root / "proj/takes/t3.wav", { craftedwav::rate / 2 });
        craftedwav::writeFile (root / "scratch/takes/t3.wav", { craftedwav::rate / 4 });
        makeLink ("../scratch/renders", root / "proj/renders");
        makeLink ("../takes/t3.wav", root / "scratch/renders/latest.wav");
    }

    void expectLinksAndNothingElse() const
    {
        EXPECT_EQ (linkText (root / "proj/renders"), "../scratch/renders");
        EXPECT_EQ (linkText (root / "scratch/renders/latest.wav"), "../takes/t3.wav");
        EXPECT_EQ (Folder::namesIn (root / "proj"), juce::StringArray ({ "renders", "takes" }));
        EXPECT_EQ (Folder::namesIn (root / "proj/takes"), juce::StringArray ({ "t3.wav" }));
        EXPECT_EQ (Folder::namesIn (root / "scratch/takes"), juce::StringArray ({ "t3.wav" }));
        EXPECT_EQ (Folder::namesIn (root / "scratch/renders"), juce::StringArray ({ "latest.wav" }));
    }

    Folder root;
};
} // namespace

// The render, a render whose input is the file a reading of the links' text would name, and the
// demo programme all go to the file the system names, and leave the other as it was.
TEST (OfflineHostPaths, WritesTheFileTheLinksLeadTo)
{
    const struct
    {
        const char* name;
        const char* input; // none: the demo programme
        juce::int64 frames;
    } cases[] = {
        { "a render", "in.wav", craftedwav::rate },
        { "a render from the file the text names", "proj/takes/t3.wav", craftedwav::rate / 2 },
        { "the demo programme", nullptr, 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LinkedRenders layout;
        const auto textsFile = layout.root / "proj/takes/t3.wav";
        const auto before = bytesOf (textsFile);

        const auto run = c.input != nullptr
                             ? runHost (layout.root.folder, { c.input, "proj/renders/latest.wav" }, from (layout.root.folder))
                             : makeDemoIn (layout.root.folder, "proj/renders/latest.wav");
        ASSERT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (framesIn (layout.root / "scratch/takes/t3.wav"), c.frames);
        EXPECT_TRUE (bytesOf (textsFile) == before) << "the file the text names was written";
        layout.expectLinksAndNothingElse();
    }

    // Where the links really lead to the input, the output would be the input: refused, untouched.
    LinkedRenders layout;
    const auto input = layout.root / "scratch/takes/t3.wav";
    const auto before = bytesOf (input);
    const auto run = runHost (layout.root.folder, { "scratch/takes/t3.wav", "proj/renders/latest.wav" }, from (layout.root.folder));
    EXPECT_EQ (run.exitCode, 2u);
    EXPECT_TRUE (run.err.contains ("error: the output file is the input file: proj/renders/latest.wav")) << run.err;
    EXPECT_TRUE (bytesOf (input) == before) << "the input was written";
    layout.expectLinksAndNothingElse();
}

// "links/.." is the folder that holds the folder links leads to, for the input and the output
// alike; the folder that holds the link has an in.wav of its own, which is not the input.
TEST (OfflineHostPaths, DotDotLeavesTheFolderALinkLeadsTo)
{
    Folder root;
    ASSERT_TRUE ((root / "elsewhere/deep").createDirectory().wasOk());
    ASSERT_TRUE ((root / "work").createDirectory().wasOk());
    craftedwav::writeFile (root / "elsewhere/in.wav", { craftedwav::rate });
    craftedwav::writeFile (root / "work/in.wav", { 2 * craftedwav::rate });
    makeLink ("../elsewhere/deep", root / "work/links");

    const auto run = runHost (root.folder, { "links/../in.wav", "links/../out.wav" }, from (root / "work"));
    ASSERT_EQ (run.exitCode, 0u) << run.err;
    EXPECT_TRUE (run.out.contains ("input:      links/../in.wav, 2 ch, 48000 Hz, 1.0 s")) << run.out;
    EXPECT_TRUE (run.out.contains ("output:     links/../out.wav")) << run.out;
    EXPECT_EQ (framesIn (root / "elsewhere/out.wav"), craftedwav::rate);
    EXPECT_EQ (Folder::namesIn (root / "work"), juce::StringArray ({ "in.wav", "links" }));
}

// Outputs the system would not open as a file to write, refused with what they are (the
// system's reason where it gives one) before anything is rendered, and with nothing made. A link
// of /proc to a deleted file names no path: its text, "... (deleted)", is not a file to make.
TEST (OfflineHostPaths, RefusesAnOutputThatNamesNoFileToWrite)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });

    const struct
    {
        const char* output;
        const char* reason;
        const char* setUp;
    } cases[] = {
        { "new.wav/", "Is a directory", "" },
        { "/dev/stdout", "it is a pipe", "" }, // the test reads the host's output through a pipe
        { "/proc/self/fd/1", "it is a pipe", "" },
        { "/dev/stdout", "it is a device", "exec >/dev/null" },
        { "/proc/self/fd/3", "it leads to a file that has no path of its own to replace", "exec 3>gone.wav; rm gone.wav" },
        { "in.wav/x.wav", "Not a directory", "" },
        { "missing/x.wav", "No such file or directory", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto run = runHost (folder.folder, { "in.wav", c.output }, from (folder.folder) + "\n" + c.setUp);
        EXPECT_EQ (run.exitCode, 2u);
        EXPECT_TRUE (run.err.startsWith ("error: cannot write ") && run.err.contains (juce::String (c.output) + ": " + c.reason)) << run.err;
        EXPECT_FALSE (run.out.contains ("output:")) << run.out;
        EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav" }));
    }
}

// Any name the system takes is written, up to its longest; the hidden file beside it fits too.
TEST (OfflineHostPaths, WritesNamesAsLongAsTheSystemTakes)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });

    const auto twoByteCharacters = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 125);

    for (const auto& name : { juce::String::repeatedString ("a", 251) + ".wav", juce::String::repeatedString ("b", 246) + ".wav",
                              twoByteCharacters + ".wav" })
    {
        SCOPED_TRACE (name.getNumBytesAsUTF8());
        const auto run = runHost (folder.folder, { "in.wav", name }, from (folder.folder));
        EXPECT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (framesIn (folder.folder.getChildFile (name)), craftedwav::rate);
        juce::StringArray expected { "in.wav", name };
        expected.sort (false);
        EXPECT_EQ (folder.names(), expected);
        folder.folder.getChildFile (name).deleteFile();
    }
}

// Every draw: hidden, no longer than the folder allows, whole characters, and "_temp" followed by
// exactly eight hex digits and, where there is room, the target's extension.
TEST (OfflineHostPaths, TemporaryNamesFitAndHaveEightHexDigits)
{
    const std::string twoByteName = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 125).toStdString() + ".wav";
    const struct
    {
        std::string target;
        long nameMax;
    } cases[] = {
        { "out.wav", 255 },
        { "no extension", 255 },
        { std::string (251, 'a') + ".wav", 255 },
        { twoByteName, 255 },
        { "x." + std::string (250, 'w'), 255 },
        { "render.wav", 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.size());
        const auto dot = c.target.rfind ('.');
        const auto extension = dot == std::string::npos || dot == 0 ? std::string() : c.target.substr (dot);

        for (int draw = 0; draw < 2000; ++draw)
        {
            const auto name = offlinehost::hiddenTemporaryName (c.target, c.nameMax);
            ASSERT_LE ((long) name.size(), c.nameMax) << name;
            ASSERT_EQ (name[0], '.') << name;
            ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size())) << name;

            const auto temp = name.rfind ("_temp");
            ASSERT_NE (temp, std::string::npos) << name;
            const auto digits = name.substr (temp + 5, 8);
            ASSERT_EQ (digits.size(), 8u) << name;
            ASSERT_EQ (digits.find_first_not_of ("0123456789abcdef"), std::string::npos) << name;
            const auto rest = name.substr (temp + 13);
            ASSERT_TRUE (rest.empty() || rest == extension) << name;
            ASSERT_EQ (c.target.compare (0, temp - 1, name, 1, temp - 1), 0) << name; // NAME is the start of the target's
        }
    }
}

// A set-user-ID, set-group-ID or sticky bit stays on the new file where it keeps the owner and
// group, and a set-ID bit is never given to a file that now belongs to someone else.
TEST (OfflineHostPaths, TheReplacedFileKeepsItsSetIdBitsWithItsOwner)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "setting another owner's bits needs root";
    }

    const struct
    {
        mode_t mode;
        bool asNobody;
        mode_t expected;
    } cases[] = {
        { 06755, false, 06755 },
        { 02755, false, 02755 },
        { 01755, false, 01755 },
        { 06666, true, 0666 }, // nobody cannot make root the owner of the new file
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        Folder folder, home;
        craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
        const auto target = folder / "out.wav";
        ASSERT_TRUE (target.replaceWithText ("an earlier render"));
        ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 0, 0), 0);
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), c.mode), 0);
        if (c.asNobody)
        {
            ASSERT_EQ (::chown (folder.folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        }

        const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), target.getFullPathName() }, {},
                                  c.asNobody ? asNobody (home) : juce::String());
        ASSERT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (framesIn (target), craftedwav::rate);
        EXPECT_EQ (modeOf (target) & 07777, c.expected);
        EXPECT_EQ (ownerOf (target), c.asNobody ? 65534u : 0u);
    }
}

// In a folder with the sticky bit, as the system's temporary folder has, only the owner of a file
// or of the folder may replace it. Another user is refused before anything is rendered, with the
// system's reason, and the file stays as it was; a user's own file there is replaced as anywhere.
TEST (OfflineHostPaths, InAStickyFolderRefusesAFileTheUserMayNotReplace)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "acting as another user needs root";
    }

    Folder folder, home;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    const auto shared = folder / "shared";
    ASSERT_TRUE (shared.createDirectory().wasOk());
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto roots = shared.getChildFile ("roots.wav"), own = shared.getChildFile ("own.wav");
    ASSERT_TRUE (roots.replaceWithText ("root's render"));
    ASSERT_EQ (::chmod (roots.getFullPathName().toRawUTF8(), 0666), 0); // anyone may write it in place
    ASSERT_TRUE (own.replaceWithText ("nobody's render"));
    ASSERT_EQ (::chown (own.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    const auto launcher = asNobody (home);

    const auto refused = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), roots.getFullPathName() }, {}, launcher);
    EXPECT_EQ (refused.exitCode, 2u);
    EXPECT_TRUE (refused.err.contains ("error: cannot write " + roots.getFullPathName() + ": Operation not permitted")) << refused.err;
    EXPECT_EQ (refused.out, juce::String()); // no summary: nothing was rendered
    EXPECT_EQ (roots.loadFileAsString(), "root's render");
    EXPECT_EQ (Folder::namesIn (shared), juce::StringArray ({ "own.wav", "roots.wav" }));

    const auto replaced = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), own.getFullPathName() }, {}, launcher);
    EXPECT_EQ (replaced.exitCode, 0u) << replaced.err;
    EXPECT_EQ (framesIn (own), craftedwav::rate);
    EXPECT_EQ (Folder::namesIn (shared), juce::StringArray ({ "own.wav", "roots.wav" }));
}

// A plug-in path that names no plug-in is refused in the words it was typed in, relative or
// through a link's "..", not as the framework's absolute path for it.
TEST (OfflineHostPaths, APluginPathIsNamedAsTyped)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    ASSERT_TRUE ((folder / "elsewhere").createDirectory().wasOk());
    makeLink ("elsewhere", folder / "links");

    for (const auto* plugin : { "in.wav", "links/../in.wav" })
    {
        SCOPED_TRACE (plugin);
        // The shell puts the typed plug-in path where runHost puts the built one.
        const auto run = runHost (folder.folder, { "in.wav", "out.wav" },
                                  from (folder.folder) + "\nset -- \"$1\" \"" + plugin + "\" \"${@:3}\"");
        EXPECT_EQ (run.exitCode, 2u);
        EXPECT_EQ (run.err, "error: no VST3 plug-in found in " + juce::String (plugin) + "\n");
        EXPECT_FALSE ((folder / "out.wav").exists());
    }
}

// A working folder deeper than the longest path the system takes as text: every path relative
// to it still reaches the system as typed, so the host reads, renders, measures and writes there
// as other tools do.
TEST (OfflineHostPaths, WorksInAFolderDeeperThanTheLongestPath)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    const auto name = juce::String::repeatedString ("d", 250);
    const auto intoDeepFolder = from (folder.folder) + "\nsource=$PWD/in.wav\nfor i in $(seq 20); do mkdir -p " + name
                                + " && cd " + name + " || exit 99; done\ncp \"$source\" in.wav || exit 98";

    const auto render = runHost (folder.folder, { "in.wav", "out.wav" }, intoDeepFolder);
    EXPECT_EQ (render.exitCode, 0u) << render.err;

    const auto check = runShell (folder.folder,
                                 intoDeepFolder + "\n\"$1\" --measure out.wav 2>\"$0\" && \"$1\" --make-demo demo.wav --seconds 1 2>>\"$0\""
                                                  " && \"$1\" --measure demo.wav 2>>\"$0\"",
                                 { TARSINE_OFFLINE_HOST });
    EXPECT_EQ (check.exitCode, 0u) << check.err;
    EXPECT_TRUE (check.out.contains ("demo programme: demo.wav")) << check.out;

    // The framework cannot remove a tree this deep; the system's own tool can.
    EXPECT_EQ (runShell (folder.folder, from (folder.folder) + "\nrm -rf " + name, {}).exitCode, 0u);
}

// A newline in a name is shown escaped: one message stays one line, and cannot pass for two.
TEST (OfflineHostPaths, AControlCharacterInAPathKeepsTheMessageOnOneLine)
{
    Folder folder;
    const auto missing = folder / "a\nerror: b.wav";
    const auto run = runMeasure (folder.folder, missing);
    EXPECT_EQ (run.exitCode, 2u);
    EXPECT_EQ (run.err, "error: input file not found: " + folder.folder.getFullPathName() + "/a\\x0aerror: b.wav\n");
}

// A file or a folder that may only grow (chattr +a) lets no render take the file's place: the
// output is refused before anything is rendered, as a read-only one is, not after.
TEST (OfflineHostPaths, RefusesATargetThatMayOnlyGrowBeforeRendering)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    ASSERT_TRUE ((folder / "log").createDirectory().wasOk());
    ASSERT_TRUE ((folder / "old.wav").replaceWithText ("an earlier render"));
    const auto chattr = [&] (const char* change, const char* name) {
        return runShell (folder.folder, from (folder.folder) + "\nchattr " + change + " " + name + " 2>\"$0\"", {}).exitCode == 0;
    };
    if (! chattr ("+a", "old.wav") || ! chattr ("+a", "log"))
        GTEST_SKIP() << "this file system keeps no append-only attribute";

    for (const auto* output : { "old.wav", "log/new.wav" })
    {
        SCOPED_TRACE (output);
        const auto run = runHost (folder.folder, { "in.wav", output }, from (folder.folder));
        EXPECT_EQ (run.exitCode, 2u);
        EXPECT_EQ (run.err, "error: cannot write " + juce::String (output) + ": Operation not permitted\n");
        EXPECT_EQ (run.out, juce::String()) << "nothing is rendered";
    }
    EXPECT_TRUE (chattr ("-a", "old.wav") && chattr ("-a", "log"));
    EXPECT_EQ ((folder / "old.wav").loadFileAsString(), "an earlier render");
    EXPECT_EQ (Folder::namesIn (folder / "log"), juce::StringArray());
}
