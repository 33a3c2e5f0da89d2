#pragma once
#include <juce_core/juce_core.h>

namespace offlinehost
{
// Where the audio of a RIFF or RF64 WAVE file lies and how much of it is really there. Recorders
// and pipes that cannot go back leave the data size at 0 or 0xFFFFFFFF, a file cut short claims
// more than it holds, and one whose header was never brought up to date claims less: the bytes
// present count, the header's length only where the file bears it out. Where the header gives no
// length, the audio runs to the end of the file unless chunks plainly fill the rest.
struct WavLayout
{
    juce::MemoryBlock formatChunk;   // the body of the "fmt " chunk
    juce::int64 dataStart = 0;       // file offset of the first audio byte
    juce::int64 dataBytes = 0;       // audio bytes present, from dataStart on
    juce::int64 declaredBytes = -1;  // the data length the header gives; -1 for 0xFFFFFFFF
};

// Walks the file's chunks, however many come first, to its format and its audio; false with a
// message when it is no WAVE file or has no format or data chunk.
bool scanWavLayout (juce::InputStream& file, WavLayout& layout, juce::String& error);
} // namespace offlinehost
