#include "presets/PresetFileReader.h"
#include "processor/StateBlock.h"

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
// A preset is under 2 KB. Anything far larger is not one, and reading it would stall the message thread.
constexpr juce::int64 maximumPresetFileBytes = 1 << 20;

const juce::String missingFile { "the file does not exist" };
const juce::String folderNotFile { "it is a folder, not a file" };
const juce::String farTooLarge { "it is far too large to be a preset" };
const juce::String notText { "it is not a text file" };

#if ! JUCE_WINDOWS
// Why what the file system describes is no preset file; empty for a preset-sized regular file.
juce::String whyNotAPresetFile (const struct stat& info)
{
    if (S_ISDIR (info.st_mode))
        return folderNotFile;

    // FIFOs and devices: reading them could wait for ever or never end.
    if (! S_ISREG (info.st_mode))
        return "it is not an ordinary file";

    if (info.st_size > maximumPresetFileBytes)
        return farTooLarge;

    return {};
}

juce::String whyNotOpened (int error)
{
    switch (error)
    {
        case ENOENT: return missingFile; // a link to nothing included
        case ELOOP: return "it is a link that leads round in a circle";
        default: return std::strerror (error);
    }
}

bool isPresetSizedRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && whyNotAPresetFile (info).isEmpty();
}

// The bytes of a preset-sized regular file. The file is opened without waiting (opening a FIFO for
// reading would otherwise block until a writer comes) and its type and size are taken from the
// open file itself, so nothing can be swapped in between the check and the read. A file that
// grows while it is read is refused rather than read on.
juce::Result readPresetBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return juce::Result::fail (whyNotOpened (errno));

    auto result = juce::Result::ok();
    struct stat info {};

    if (::fstat (fd, &info) != 0)
    {
        result = juce::Result::fail (std::strerror (errno));
    }
    else if (const auto problem = whyNotAPresetFile (info); problem.isNotEmpty())
    {
        result = juce::Result::fail (problem);
    }
    else
    {
        // One byte more than the file holds, to notice growth.
        bytes.setSize ((size_t) info.st_size + 1);
        size_t total = 0;

        while (total < bytes.getSize())
        {
            const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

            if (got > 0)
                total += (size_t) got;
            else if (got == 0)
                break;
            else if (errno != EINTR)
            {
                result = juce::Result::fail (std::strerror (errno));
                break;
            }
        }

        if (result.wasOk() && total == bytes.getSize())
            result = juce::Result::fail ("the file changed while it was read");

        bytes.setSize (total);
    }

    ::close (fd);
    return result;
}
#else
bool isPresetSizedRegularFile (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() <= maximumPresetFileBytes;
}

juce::Result readPresetBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    if (file.isDirectory())
        return juce::Result::fail (folderNotFile);

    if (! file.existsAsFile())
        return juce::Result::fail (missingFile);

    if (file.getSize() > maximumPresetFileBytes)
        return juce::Result::fail (farTooLarge);

    if (! file.loadFileAsData (bytes))
        return juce::Result::fail ("the file could not be read");

    if (bytes.getSize() > (size_t) maximumPresetFileBytes)
        return juce::Result::fail (farTooLarge);

    return juce::Result::ok();
}
#endif

// Whether a UTF-16 text (after its mark) holds a NUL character.
bool holdsUtf16Nul (const char* data, int size)
{
    for (int i = 2; i + 1 < size; i += 2)
        if (data[i] == 0 && data[i + 1] == 0)
            return true;

    return false;
}

// The text of a preset file: UTF-8 (a byte-order mark is skipped) or UTF-16 with its mark.
// Broken UTF-8 is refused: the framework's decoder can step past the end of a cut sequence.
// So is a NUL: a juce::String ends at one, so the text after it would be dropped without a word
// (a leading NUL would make a whole file look empty), and no text file holds one.
juce::Result decodePresetText (const juce::MemoryBlock& bytes, juce::String& text)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = (int) bytes.getSize();

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
    {
        if (holdsUtf16Nul (data, size))
            return juce::Result::fail (notText);

        text = juce::String::createStringFromData (data, size);
        return juce::Result::ok();
    }

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    // The validity check itself stops at a NUL, so the bytes after one would go unchecked too.
    if ((size > 0 && std::memchr (data, 0, (size_t) size) != nullptr) || ! juce::CharPointer_UTF8::isValidString (data, size))
        return juce::Result::fail (notText);

    text = juce::String::fromUTF8 (data, size);
    return juce::Result::ok();
}

bool hasUtf8Path (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (path, (int) std::strlen (path));
}
} // namespace

bool isOpenablePresetFile (const juce::File& file)
{
    return hasUtf8Path (file) && isPresetSizedRegularFile (file);
}

PresetFileDocument readPresetFileDocument (const juce::File& file)
{
    if (! hasUtf8Path (file))
        return { nullptr, "its name is not valid UTF-8 text" };

    juce::MemoryBlock bytes;

    if (const auto read = readPresetBytes (file, bytes); read.failed())
        return { nullptr, read.getErrorMessage() };

    juce::String text;

    if (const auto decoded = decodePresetText (bytes, text); decoded.failed())
        return { nullptr, decoded.getErrorMessage() };

    if (! text.containsNonWhitespaceChars())
        return { nullptr, "the file is empty" };

    if (auto document = parseStoredDocument (text))
        return { std::move (document), {} };

    return { nullptr, "it does not hold a complete preset document" };
}
