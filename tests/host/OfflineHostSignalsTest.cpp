#include "CraftedWav.h"
#include "OfflineHostRun.h"

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The host stopped from outside or by its own limits: whatever ends it, the file it was writing
// goes, the target stays as it was, and what it says and its status tell what happened.
using namespace offlinehostrun;

extern char** environ;

namespace
{
// A long input made in an instant: a header, then silence the file system need not store.
void writeLongSilentInput (const juce::File& file, juce::int64 frames)
{
    craftedwav::writeFile (file, { 0, frames * craftedwav::frameBytes });
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.setPosition (out.getPosition() + frames * craftedwav::frameBytes - 1));
    ASSERT_TRUE (out.writeByte (0));
}

bool holdsAHiddenFile (const Folder& folder)
{
    for (const auto& name : folder.names())
        if (name.startsWithChar ('.'))
            return true;
    return false;
}

void removeHiddenFiles (const Folder& folder)
{
    for (const auto& name : folder.names())
        if (name.startsWithChar ('.'))
            (folder / name.toRawUTF8()).deleteFile();
}

// Starts the host, its output to /dev/null (a sanitizer's report of a fault's signal too), from a
// shell that first runs `setUp`; the shell becomes the host, so the process id returned is the
// host's.
pid_t startHost (const juce::File& input, const juce::File& output, const std::string& setUp)
{
    std::vector<std::string> args { "/bin/bash", "-c", setUp + "\nexec \"$@\" >/dev/null 2>&1", "bash",
                                    TARSINE_OFFLINE_HOST, TARSINE_VST3_PATH,
                                    input.getFullPathName().toStdString(), output.getFullPathName().toStdString(),
                                    "--quiet" };
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back (arg.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    EXPECT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// Under way: the new file exists beside the target and the render is filling it.
bool waitUntilRendering (const Folder& folder)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    auto rendering = [&] {
        for (const auto& name : folder.names())
            if (name.startsWithChar ('.') && (folder / name.toRawUTF8()).getSize() > 1000000)
                return true;
        return false;
    };
    while (! rendering() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);
    return rendering();
}

juce::String describe (int status)
{
    if (WIFEXITED (status))
        return "exit " + juce::String (WEXITSTATUS (status));
    if (WIFSIGNALED (status))
        return "killed by signal " + juce::String (WTERMSIG (status));
    return "status " + juce::String (status);
}
} // namespace

// Every signal that would end the host removes its temporary file and leaves the target as it
// was. Those a user or a scheduler sends to stop it (Ctrl-C, Ctrl-\, kill, a closed terminal,
// a timer, a CPU limit) end it with the usual status, 128 + the signal's number. Those a fault
// raises still end it by the signal itself (and its core dump), after the cleanup. A signal
// the host was started with ignored (nohup) stays ignored: a later SIGTERM is what ends it.
TEST (OfflineHostSignals, EverySignalThatEndsTheHostRemovesTheTemporaryFile)
{
    Folder folder;
    writeLongSilentInput (folder / "in.wav", 20LL * 60 * craftedwav::rate); // far longer than the test waits
    const auto target = folder / "out.wav";
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));

    const struct
    {
        int signal;
        const char* setUp;
        juce::String expected;
    } cases[] = {
        { SIGINT, "", "exit 130" },
        { SIGTERM, "", "exit 143" },
        { SIGHUP, "", "exit 129" },
        { SIGQUIT, "", "exit 131" },
        { SIGUSR1, "", "exit 138" },
        { SIGUSR2, "", "exit 140" },
        { SIGALRM, "", "exit 142" },
        { SIGPIPE, "", "exit 141" },
        { SIGXFSZ, "", "exit 153" },
        { SIGXCPU, "", "exit 152" },
        { SIGRTMIN, "", "exit " + juce::String (128 + SIGRTMIN) },
        { SIGRTMAX, "", "exit " + juce::String (128 + SIGRTMAX) },
        { SIGSEGV, "ulimit -c 0", "killed by signal " + juce::String (SIGSEGV) },
        { SIGABRT, "ulimit -c 0", "killed by signal " + juce::String (SIGABRT) },
        { SIGHUP, "trap '' HUP", "exit 143" }, // then SIGTERM
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.setUp) + " signal " + juce::String (c.signal));
        const auto pid = startHost (folder / "in.wav", target, c.setUp);
        ASSERT_GT (pid, 0);
        EXPECT_TRUE (waitUntilRendering (folder));

        ASSERT_EQ (::kill (pid, c.signal), 0);
        if (juce::String (c.setUp).startsWith ("trap"))
        {
            ASSERT_EQ (::kill (pid, SIGTERM), 0);
        }

        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer reports a fault's signal as a crash and ends the process with SIGABRT.
        if (c.expected.startsWith ("killed"))
        {
            EXPECT_TRUE (WIFSIGNALED (status)) << describe (status);
        }
        else
#endif
        {
            EXPECT_EQ (describe (status), c.expected);
        }
        EXPECT_EQ (target.loadFileAsString(), "an earlier render");
        EXPECT_FALSE (holdsAHiddenFile (folder)) << folder.names().joinIntoString (" ");
        removeHiddenFiles (folder); // so that the next case meets only its own
    }
}

// Short of threads or of memory, wherever the host runs out, it ends with one line that names
// what it lacked, status 2, and nothing left beside the target. Each limit is raised step by
// step from one the host cannot start under to the first it renders under, so that every stage
// of the run meets it. Threads are counted for each user, so the host runs as another one.
TEST (OfflineHostSignals, RunningOutOfThreadsOrMemoryEndsWithOneErrorAndLeavesNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs more memory and threads than these limits leave";
#endif
    Folder folder, home;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    const auto target = folder / "out.wav";
    for (const auto& owned : { folder.folder, home.folder })
        ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    // No display of root's is open to another user, and the host needs none.
    const auto asNobody = "env -u DISPLAY HOME=" + home.folder.getFullPathName() + " setpriv --reuid=65534 --regid=65534 --clear-groups";

    const struct
    {
        const char* limit;
        int from, to, step;
        juce::String launcher;
        const char* lacking;
    } cases[] = {
        { "ulimit -u", 1, 100, 3, asNobody, "error: cannot start a thread: Resource temporarily unavailable" },
        { "ulimit -v", 25000, 4000000, 25000, {}, "error: out of memory" },
    };

    for (const auto& c : cases)
    {
        int failures = 0, lacking = 0, successes = 0;
        for (int value = c.from; value <= c.to && successes == 0; value += c.step)
        {
            const auto setUp = juce::String (c.limit) + " " + juce::String (value);
            SCOPED_TRACE (setUp);
            ASSERT_TRUE (target.replaceWithText ("an earlier render"));
            ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 65534, 65534), 0);

            const auto run = runHost (folder.folder, { (folder / "in.wav").getFullPathName(), target.getFullPathName() },
                                      setUp, c.launcher);
            if (run.exitCode == 0)
            {
                ++successes;
                EXPECT_EQ (readWav (target).getNumSamples(), craftedwav::rate);
            }
            else
            {
                ++failures;
                lacking += run.err.contains (c.lacking) ? 1 : 0;
                EXPECT_EQ (run.exitCode, 2u) << run.err;
                EXPECT_TRUE (run.err.startsWith ("error: ") && run.err.trimEnd().indexOfChar ('\n') < 0) << run.err;
                EXPECT_EQ (target.loadFileAsString(), "an earlier render");
            }
            EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out.wav" }));
            removeHiddenFiles (folder);
        }
        EXPECT_GT (successes, 0) << c.limit;
        EXPECT_GT (failures, 0) << c.limit;
        EXPECT_GT (lacking, 0) << c.limit << ": no run said \"" << c.lacking << "\"";
    }
}

// A summary that cannot be written is an error, as for any tool whose output is lost: the
// measurement is gone, and a render's summary is; the render itself is complete and in place,
// and the error says so. A reader that went away before the summary, or standard output
// closed from the start, is the same.
TEST (OfflineHostSignals, ASummaryThatCannotBeWrittenIsAnError)
{
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    const auto input = (folder / "in.wav").getFullPathName();
    const auto target = folder / "out.wav";

    const struct
    {
        const char* setUp;
        juce::StringArray args;
        juce::String expected;
    } cases[] = {
        { "exec >/dev/full", { input, target.getFullPathName() },
          "error: cannot write the summary to standard output: No space left on device (the output file "
              + target.getFullPathName() + " was written)" },
        { "exec >/dev/full", { "--measure", input },
          "error: cannot write the measurement to standard output: No space left on device" },
        { "exec >/dev/full", { "--make-demo", target.getFullPathName(), "--seconds", "1" },
          "error: cannot write the summary to standard output: No space left on device (the output file "
              + target.getFullPathName() + " was written)" },
        { "exec > >(exit 0); wait $!", { input, target.getFullPathName() },
          "error: cannot write the summary to standard output: Broken pipe" },
        // Closed: the host's own files must not take its place.
        { "exec >&-", { input, target.getFullPathName() },
          "error: cannot write the summary to standard output: Bad file descriptor" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setUp + (" " + c.args.joinIntoString (" ")));
        target.deleteFile();
        // The modes without a plug-in: the shell drops the plug-in's path from the command line.
        const auto withoutPlugin = c.args[0].startsWith ("--");
        const auto run = runHost (folder.folder, c.args, c.setUp + juce::String (withoutPlugin ? "\nset -- \"$1\" \"${@:3}\"" : ""));
        EXPECT_EQ (run.exitCode, 2u) << run.err;
        EXPECT_TRUE (run.err.startsWith (c.expected)) << run.err;
        if (c.args[0] != "--measure")
        {
            EXPECT_EQ (readWav (target).getNumSamples(), craftedwav::rate);
        }
        EXPECT_FALSE (holdsAHiddenFile (folder)) << folder.names().joinIntoString (" ");
    }
}

// Once the output has taken its target's place, only the summary is left: a stop signal then
// lets the run finish with status 0, as the target is already the complete new file. Caught in
// the moment after the rename, many times over, so that the window is met.
TEST (OfflineHostSignals, AStopSignalOnceTheOutputIsInPlaceLetsTheRunFinish)
{
    Folder folder;
    writeLongSilentInput (folder / "in.wav", 4 * craftedwav::rate);
    const auto target = folder / "out.wav";

    int caughtAfterTheRename = 0;
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        SCOPED_TRACE (attempt);
        ASSERT_TRUE (target.replaceWithText ("an earlier render"));
        struct stat before;
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &before), 0);

        const auto pid = startHost (folder / "in.wav", target, "");
        ASSERT_GT (pid, 0);
        int status = 0;
        for (bool reaped = false; ! reaped;)
        {
            struct stat now;
            if (::stat (target.getFullPathName().toRawUTF8(), &now) == 0 && now.st_ino != before.st_ino)
            {
                caughtAfterTheRename += ::kill (pid, SIGTERM) == 0 ? 1 : 0;
                ASSERT_EQ (::waitpid (pid, &status, 0), pid);
                break;
            }
            reaped = ::waitpid (pid, &status, WNOHANG) == pid;
        }

        EXPECT_EQ (describe (status), "exit 0");
        EXPECT_EQ (readWav (target).getNumSamples(), 4 * craftedwav::rate);
        EXPECT_FALSE (holdsAHiddenFile (folder)) << folder.names().joinIntoString (" ");
    }
    EXPECT_GT (caughtAfterTheRename, 0) << "no signal met the run after its rename";
}

// The output's folder renamed while the render writes into it: the new file is made and put in
// place in that folder, whatever it is called now, and nothing is left beside it.
TEST (OfflineHostSignals, AnOutputFolderMovedDuringTheRenderKeepsItsFile)
{
    Folder folder;
    writeLongSilentInput (folder / "in.wav", 60 * craftedwav::rate);
    const auto renders = folder / "renders";
    ASSERT_TRUE (renders.createDirectory().wasOk());

    const auto pid = startHost (folder / "in.wav", renders.getChildFile ("out.wav"), "");
    ASSERT_GT (pid, 0);
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    auto writing = [&] {
        for (const auto& file : renders.findChildFiles (juce::File::findFiles, false, ".*"))
            if (file.getSize() > 1000000)
                return true;
        return false;
    };
    while (! writing() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    ASSERT_TRUE (writing());
    ASSERT_TRUE (renders.moveFileTo (folder / "moved"));

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    EXPECT_EQ (describe (status), "exit 0");
    EXPECT_EQ (Folder::namesIn (folder / "moved"), juce::StringArray ({ "out.wav" }));
    EXPECT_EQ (readWav ((folder / "moved").getChildFile ("out.wav")).getNumSamples(), 60 * craftedwav::rate);
}

// A stack limit too small for the plug-in would end the host by a fault halfway through. A soft
// limit is raised to what it needs; a hard one below that is refused before anything is made.
TEST (OfflineHostSignals, AStackLimitTooSmallIsRaisedOrRefusedUpFront)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs more stack than these limits leave";
#endif
    Folder folder;
    craftedwav::writeFile (folder / "in.wav", { craftedwav::rate });
    const auto args = juce::StringArray { (folder / "in.wav").getFullPathName(), (folder / "out.wav").getFullPathName() };

    const auto soft = runHost (folder.folder, args, "ulimit -Ss 48");
    EXPECT_EQ (soft.exitCode, 0u) << soft.err;
    EXPECT_EQ (readWav (folder / "out.wav").getNumSamples(), craftedwav::rate);
    ASSERT_TRUE ((folder / "out.wav").deleteFile());

    const auto hard = runHost (folder.folder, args, "ulimit -s 48");
    EXPECT_EQ (hard.exitCode, 2u);
    EXPECT_EQ (hard.err, "error: the stack size limit (ulimit -s) is 48 KiB, and the host needs 256 KiB\n");
    EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav" }));
}
