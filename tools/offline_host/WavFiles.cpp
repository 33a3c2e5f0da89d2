#include "WavFiles.h"
#include "FloatWavFileWriter.h"
#include "InterruptCleanup.h"
#include "OutputTarget.h"
#include "ReplacedPermissions.h"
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
    // A file that replaces another is its maker's alone until it is complete and takes the old
    // one's permissions; the folder's default ACL, if any, then gives no one anything either.
    const auto mode = target.exists ? 0600 : 0666;
    const auto folder = target.folder.get();
    int fd = -1, openError = 0;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        name = hiddenTemporaryName (target.name, longestNameIn (folder));
        temporaryfiles::createRegistered (folder, target.folderText, name, [&] {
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
    // The header first. Then the permissions, after the last write, which would take away the
    // set-ID bits; then everything to disk, before the file may replace the target. Some file
    // systems report a failed write only when the file is closed.
    if (writer == nullptr || failed || ! writer->flush())
        return giveUp (error);

    if (! takeOverPermissions (stream->descriptor(), target))
    {
        error = "cannot write " + name + " (cannot give the new file the permissions of the old: "
                + systemErrorText (errno) + ")";
        error << discard();
        return false;
    }

    stream->flush();
    if (! stream->close())
        return giveUp (error);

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

bool FloatWavWriter::giveUp (juce::String& error)
{
    failed = true;
    error = writeFailure(); // before discard(), which ends the stream that holds the reason
    error << discard();
    return false;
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
