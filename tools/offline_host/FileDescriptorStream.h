#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// An output stream over a file descriptor it owns. A write goes on until every byte is on its way,
// however many calls the system needs for it (a single call moves at most about 2 GiB), and a
// failure keeps the system's own reason, so that a message never has to guess one.
class FileDescriptorStream : public juce::OutputStream
{
public:
    explicit FileDescriptorStream (int fileDescriptor);
    ~FileDescriptorStream() override; // closes the descriptor

    bool write (const void* data, size_t bytes) override;
    bool setPosition (juce::int64 position) override; // a failure is kept like a failed write
    juce::int64 getPosition() override { return position; }

    // Brings what was written to disk (fsync); a failure is kept like a failed write.
    void flush() override;

    // Closes the descriptor; false (and the reason kept) when the system reports that the
    // data could not be written after all.
    bool close();

    int descriptor() const { return fd; } // -1 once closed

    bool failed() const { return errorNumber != 0; }
    juce::String errorMessage() const; // the system's text for the first failure

private:
    void fail (int error);

    int fd;
    juce::int64 position = 0;
    int errorNumber = 0;
};
} // namespace offlinehost
