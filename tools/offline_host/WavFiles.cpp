#include "WavFiles.h"
#include "FloatWavFileWriter.h"
#include "InterruptCleanup.h"
#include "OutputTarget.h"
#include "SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace offlinehost
{
namespace
{
// Pieces small enough that no single write nears the system's limit, and that converting one
// for the file takes little memory.
constexpr int framesPerWrite = 65536;

std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

// Makes the new file under a fresh hidden name beside the target, registered for removal should
// the process be stopped; its descriptor, or -1 with errno set.
int createTemporaryBeside (const OutputTarget& target, std::string& path)
{
    // Never more open to others than the file it replaces, even for the moment before it
    // takes that file's permissions.
    const auto mode = target.exists ? (target.mode & 0777) : 0666;
    int fd = -1, openError = 0;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        path = juce::TemporaryFile (target.file, juce::TemporaryFile::useHiddenFile).getFile().getFullPathName().toStdString();
        temporaryfiles::createRegistered (path, [&] {
            fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            openError = errno;
            return fd >= 0;
        });

        if (fd >= 0 || openError != EEXIST)
            break;
    }

    errno = openError;
    return fd;
}

// The replaced file's owner where the system allows it, and its permissions exactly (the
// creation mask may have taken some away).
bool takeOverPermissions (int fd, const OutputTarget& target)
{
    if (! target.exists)
        return true;

    [[maybe_unused]] const auto owned = ::fchown (fd, target.owner, target.group);
    return ::fchmod (fd, target.mode & 0777) == 0;
}
} // namespace

FloatWavWriter::FloatWavWriter() = default;

FloatWavWriter::~FloatWavWriter()
{
    discard();
}

bool FloatWavWriter::open (const juce::File& path, int channels, double sampleRate, juce::String& error)
{
    discard();
    name = path;
    failed = false;

    OutputTarget found;
    if (! findOutputTarget (path, found, error))
        return false;
    target = found.file;

    const auto fd = createTemporaryBeside (found, temporary);
    if (fd < 0)
    {
        error = "cannot write " + name.getFullPathName() + " (cannot create a file in "
                + target.getParentDirectory().getFullPathName() + ": " + systemErrorText (errno) + ")";
        temporary.clear();
        return false;
    }

    auto output = std::make_unique<FileDescriptorStream> (fd);
    if (! takeOverPermissions (fd, found))
    {
        error = "cannot write " + name.getFullPathName() + " (cannot give the new file the permissions of the old: "
                + systemErrorText (errno) + ")";
        output.reset();
        discard();
        return false;
    }

    stream = output.get();
    writer = std::make_unique<FloatWavFileWriter> (output.get(), sampleRate, channels);

    if (writer == nullptr)
    {
        stream = nullptr;
        output.reset();
        discard();
        error = "cannot create a 32-bit float WAV writer for " + name.getFullPathName();
        return false;
    }

    output.release(); // the writer owns the stream now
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
        error = writeFailure();
        discard();
        return false;
    }

    // The header first, then everything to disk, before the file may replace the target. Some
    // file systems report a failed write only when the file is closed.
    const auto headerWritten = writer->flush();
    stream->flush();
    if (! headerWritten || ! stream->close())
    {
        failed = true;
        error = writeFailure();
        discard();
        return false;
    }

    writer.reset(); // its last header goes nowhere: the file is closed and complete
    stream = nullptr;

    if (! temporaryfiles::renameRegistered (temporary, target.getFullPathName().toStdString()))
    {
        error = "cannot put the new file in place of " + name.getFullPathName() + ": " + systemErrorText (errno);
        discard();
        return false;
    }

    temporary.clear();
    return true;
}

void FloatWavWriter::discard()
{
    writer.reset();
    stream = nullptr;
    if (! temporary.empty())
        temporaryfiles::removeRegistered (temporary);
    temporary.clear();
}

juce::String FloatWavWriter::writeFailure() const
{
    auto message = "could not write " + name.getFullPathName();
    if (stream != nullptr && stream->failed())
        return message + ": " + stream->errorMessage();
    return message;
}

bool writeFloatWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio,
                        double sampleRate, juce::String& error)
{
    FloatWavWriter writer;
    if (! writer.open (file, audio.getNumChannels(), sampleRate, error))
        return false;

    for (int start = 0; start < audio.getNumSamples(); start += framesPerWrite)
        if (! writer.write (audio, start, juce::jmin (framesPerWrite, audio.getNumSamples() - start), error))
            return false;

    return writer.finish (error);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    return std::filesystem::equivalent (pathOf (a), pathOf (b), error) && ! error;
}
} // namespace offlinehost
