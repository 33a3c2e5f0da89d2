#include "OfflineHostRun.h"

#include <regex>

// A write that the system refuses at any step, the last ones included, is reported with the
// system's own reason, and the target stays as it was. The failures are injected into the host's
// system calls by strace, at the call that makes the step.
using namespace offlinehostrun;

namespace
{
// The call of a traced run that an injection aims at: its thread, its place among that thread's
// calls of the same kind (as strace counts them for "when="), and the file descriptor it uses.
struct Call
{
    std::string thread, name;
    int fd = -1;
    int place = 0;
};

// The calls of a trace written by strace -f, in order; a call that another thread interrupted in
// the trace is counted where it began.
std::vector<Call> callsIn (const juce::String& trace)
{
    static const std::regex start (R"(^(\d+) +(\w+)\((\d+)?)");
    std::map<std::pair<std::string, std::string>, int> counted;
    std::vector<Call> calls;
    for (const auto& line : juce::StringArray::fromLines (trace))
    {
        std::smatch match;
        const auto text = line.toStdString();
        if (! std::regex_search (text, match, start))
            continue;
        Call call { match[1], match[2], match[3].matched ? std::stoi (match[3]) : -1, 0 };
        call.place = ++counted[{ call.thread, call.name }];
        calls.push_back (call);
    }
    return calls;
}

// The host writing the demo programme over out.wav in the folder, under strace with `options`.
HostRun writeDemoTraced (const Folder& folder, const juce::String& options)
{
    const auto target = folder / "out.wav";
    EXPECT_TRUE (target.replaceWithText ("an earlier render"));
    return runShell (folder.folder, "cd \"$1\" || exit 99\nshift\nexec strace -f -qq " + options + " \"$@\" >/dev/null 2>\"$0\"",
                     { folder.folder.getFullPathName(), TARSINE_OFFLINE_HOST, "--make-demo", "out.wav", "--seconds", "1" });
}

// Which call of the output's writing a case fails: found in a trace of a run that succeeds.
enum class Step
{
    dataWrite,     // a write of the audio
    headerSeek,    // the seek back to the header once the audio is written
    headerWrite,   // the header written again with the lengths
    sync,          // bringing the file to disk
    close,         // closing it
};

const Call* find (const std::vector<Call>& calls, Step step)
{
    // The output is the one file brought to disk.
    const auto sync = std::find_if (calls.begin(), calls.end(), [] (const Call& c) { return c.name == "fsync"; });
    if (sync == calls.end())
        return nullptr;
    const auto output = [&] (const char* name) {
        return [&, name] (const Call& c) { return c.thread == sync->thread && c.fd == sync->fd && c.name == name; };
    };

    auto first = [&] (auto from, auto to, const char* name) {
        const auto found = std::find_if (from, to, output (name));
        return found == to ? nullptr : &*found;
    };

    switch (step)
    {
        case Step::dataWrite:
        {
            const auto header = std::find_if (calls.begin(), sync, output ("write"));
            return header == sync ? nullptr : first (header + 1, sync, "write");
        }
        case Step::headerSeek: return first (calls.begin(), sync, "lseek");
        case Step::headerWrite:
        {
            const auto seek = std::find_if (calls.begin(), sync, output ("lseek"));
            return seek == sync ? nullptr : first (seek + 1, sync, "write");
        }
        case Step::sync: return &*sync;
        case Step::close: return first (sync + 1, calls.end(), "close");
    }
    return nullptr;
}
} // namespace

// Each step of writing the output refused in turn, with the reasons a disk gives: the message
// ends with the system's reason, the status is 2, and the target and folder are as they were.
// An interrupted close after the file is on disk is no failure: the system has closed it, and
// the data were already written.
TEST (OfflineHostWriteFailures, EveryStepOfWritingTheOutputGivesTheSystemsReason)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime makes system calls of its own, and its leak checker cannot run, under strace";
#endif
    Folder folder;
    const auto dryRun = writeDemoTraced (folder, "-o trace.txt -e trace=write,lseek,fsync,close");
    ASSERT_EQ (dryRun.exitCode, 0u) << dryRun.err;
    const auto calls = callsIn ((folder / "trace.txt").loadFileAsString());
    ASSERT_TRUE ((folder / "trace.txt").deleteFile());

    const struct
    {
        Step step;
        const char* error;
        const char* reason; // nullptr: the run succeeds
    } cases[] = {
        { Step::dataWrite, "EIO", "Input/output error" },
        { Step::headerSeek, "EIO", "Input/output error" },
        { Step::headerWrite, "ENOSPC", "No space left on device" },
        { Step::sync, "EDQUOT", "Disk quota exceeded" },
        { Step::sync, "ENOSPC", "No space left on device" },
        { Step::sync, "EIO", "Input/output error" },
        { Step::close, "EIO", "Input/output error" },
        { Step::close, "EDQUOT", "Disk quota exceeded" },
        { Step::close, "EINTR", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto* call = find (calls, c.step);
        ASSERT_NE (call, nullptr) << "step " << (int) c.step << " is not in the trace";
        const auto injection = "-o /dev/null -e inject=" + juce::String (call->name) + ":error=" + c.error
                               + ":when=" + juce::String (call->place);
        SCOPED_TRACE (injection);

        const auto run = writeDemoTraced (folder, injection);
        if (c.reason == nullptr)
        {
            EXPECT_EQ (run.exitCode, 0u) << run.err;
            EXPECT_EQ (readWav (folder / "out.wav").getNumSamples(), 48000);
        }
        else
        {
            EXPECT_EQ (run.exitCode, 2u);
            EXPECT_EQ (run.err, "error: could not write out.wav: " + juce::String (c.reason) + "\n");
            EXPECT_EQ ((folder / "out.wav").loadFileAsString(), "an earlier render");
        }
        EXPECT_EQ (folder.names(), juce::StringArray ({ "out.wav" }));
    }
}

// The same for a render, whose output is written on threads of its own: the one call that
// brings the output to disk fails.
TEST (OfflineHostWriteFailures, ARenderWhoseOutputCannotBeBroughtToDiskSaysWhy)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime makes system calls of its own, and its leak checker cannot run, under strace";
#endif
    Folder folder;
    const auto input = folder / "in.wav";
    ASSERT_EQ (runShell (folder.folder, "exec \"$@\" >/dev/null 2>\"$0\"",
                         { TARSINE_OFFLINE_HOST, "--make-demo", input.getFullPathName(), "--seconds", "1" })
                   .exitCode,
               0u);
    const auto target = folder / "out.wav";
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));

    const auto run = runHost (folder.folder, { input.getFullPathName(), target.getFullPathName() }, {},
                              "strace -f -qq -o /dev/null -e inject=fsync:error=EDQUOT");
    EXPECT_EQ (run.exitCode, 2u);
    EXPECT_EQ (run.err, "error: could not write " + target.getFullPathName() + ": Disk quota exceeded\n");
    EXPECT_EQ (target.loadFileAsString(), "an earlier render");
    EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out.wav" }));
}
