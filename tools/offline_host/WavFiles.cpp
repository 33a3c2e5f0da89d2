#include "WavFiles.h"
#include "FloatWavFileWriter.h"
#include "InterruptCleanup.h"
#include "OutputTarget.h"
#include "SystemError.h"
#include "SystemText.h"
#include "TemporaryName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace offlinehost
{
namespace
{
// Pieces small enough that no single write nears the system's limit, and that converting one
// for the file takes little memory.
constexpr int framesPerWrite = 65536;

// The longest name the folder takes; the usual where the system does not say.
long longestNameIn (int folder)
{
    const auto longest = ::fpathconf (folder, _PC_NAME_MAX);
    return longest > 0 ? longest : 255;
}

// Makes the new file under a fresh hidden name beside the target, registered for removal should
// the process be stopped; its descriptor, or -1 with errno set.
int createTemporaryBeside (const OutputTarget& target, std::string& name)
{
    // Never more open to others than the file it replaces, even for the moment before it
    // takes that file's permissions.
    const auto mode = target.exists ? (target.mode & 0777) : 0666;
    const auto folder = target.folder.get();
    int fd = -1, openError = 0;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        name = hiddenTemporaryName (target.name, longestNameIn (folder));
        temporaryfiles::createRegistered (folder, name, [&] {
            fd = ::openat (folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            openError = errno;
            return fd >= 0;
        });

        if (fd >= 0 || openError != EEXIST)
            break;
    }

    errno = openError;
    return fd;
}

// The replaced file's owner and group where the system allows it, and its permissions exactly
// (the creation mask may have taken some away). A set-ID bit stays only with the owner or the
// group it goes with: it must never pass to a file that now belongs to someone else.
bool takeOverPermissions (int fd, const OutputTarget& target)
{
    if (! target.exists)
        return true;

    [[maybe_unused]] const auto owned = ::fchown (fd, target.owner, target.group);
    struct stat now;
    if (::fstat (fd, &now) != 0)
        return false;

    auto mode = target.mode & 07777;
    if (now.st_uid != target.owner)
        mode &= ~(mode_t) S_ISUID;
    if (now.st_gid != target.group)
        mode &= ~(mode_t) S_ISGID;
    return ::fchmod (fd, mode) == 0;
}
} // namespace

FloatWavWriter::FloatWavWriter() = default;

FloatWavWriter::~FloatWavWriter()
{
    discard();
}

bool FloatWavWriter::open (const juce::String& path, int channels, double sampleRate, juce::String& error)
{
    OutputTarget found;
    return findOutputTarget (path, found, error) && open (path, std::move (found), channels, sampleRate, error);
}

bool FloatWavWriter::open (const juce::String& path, OutputTarget found, int channels, double sampleRate,
                           juce::String& error)
{
    discard();
    name = path;
    failed = false;
    target = std::move (found);

    const auto fd = createTemporaryBeside (target, temporary);
    if (fd < 0)
    {
        error = "cannot write " + name + " (cannot create a file in " + systemText (target.folderText)
                + ": " + systemErrorText (errno) + ")";
        temporary.clear();
        return false;
    }

    auto output = std::make_unique<FileDescriptorStream> (fd);
    if (! takeOverPermissions (fd, target))
    {
        error = "cannot write " + name + " (cannot give the new file the permissions of the old: "
                + systemErrorText (errno) + ")";
        output.reset();
        error << discard();
        return false;
    }

    stream = output.get();
    writer = std::make_unique<FloatWavFileWriter> (output.release(), sampleRate, channels); // owns the stream
    return true;
}

bool FloatWavWriter::write (const juce::AudioBuffer<float>& audio, int start, int count, juce::String& error)
{
    if (writer == nullptr || failed || ! writer->writeFromAudioSampleBuffer (audio, start, count))
    {
        failed = true;
        error = writeFailure();
        return false;
    }

    return true;
}

bool FloatWavWriter::finish (juce::String& error)
{
    if (writer == nullptr || failed)
    {
        error = writeFailure() + discard();
        return false;
    }

    // The header first, then everything to disk, before the file may replace the target. Some
    // file systems report a failed write only when the file is closed.
    const auto headerWritten = writer->flush();
    stream->flush();
    if (! headerWritten || ! stream->close())
    {
        failed = true;
        error = writeFailure() + discard();
        return false;
    }

    writer.reset(); // the file is closed and complete
    stream = nullptr;

    if (! temporaryfiles::renameRegistered (target.folder.get(), temporary, target.name))
    {
        error = "cannot put the new file in place of " + name + ": " + systemErrorText (errno);
        error << discard();
        return false;
    }

    temporary.clear();
    return true;
}

juce::String FloatWavWriter::discard()
{
    writer.reset();
    stream = nullptr;
    juce::String leftBehind;
    if (! temporary.empty() && ! temporaryfiles::removeRegistered (target.folder.get(), temporary))
        leftBehind = "; the unfinished file " + systemText (target.folderText) + "/"
                     + systemText (temporary) + " could not be removed (" + systemErrorText (errno) + ")";
    temporary.clear();
    return leftBehind;
}

juce::String FloatWavWriter::writeFailure() const
{
    auto message = "could not write " + name;
    if (stream != nullptr && stream->failed())
        return message + ": " + stream->errorMessage();
    return message;
}

bool writeFloatWavFile (const juce::String& path, const juce::AudioBuffer<float>& audio,
                        double sampleRate, juce::String& error)
{
    FloatWavWriter writer;
    if (! writer.open (path, audio.getNumChannels(), sampleRate, error))
        return false;

    for (int start = 0; start < audio.getNumSamples(); start += framesPerWrite)
        if (! writer.write (audio, start, juce::jmin (framesPerWrite, audio.getNumSamples() - start), error))
            return false;

    return writer.finish (error);
}
} // namespace offlinehost
