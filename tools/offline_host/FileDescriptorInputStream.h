#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// An input stream over a file the system opened from the path as typed: the framework's own file
// streams rebuild a path's text, which loses what the system makes of "..", of paths longer than
// it takes as text, and of /proc/self/fd links to files that have no path.
class FileDescriptorInputStream : public juce::InputStream
{
public:
    // Opens the file for reading; failedToOpen() and errorNumber() tell why it could not be.
    explicit FileDescriptorInputStream (const juce::String& path);
    ~FileDescriptorInputStream() override;

    bool failedToOpen() const { return fd < 0; }
    int errorNumber() const { return openError; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override { return position >= getTotalLength(); }
    int read (void* destination, int bytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    int fd = -1;
    int openError = 0;
    juce::int64 position = 0;
};
} // namespace offlinehost
