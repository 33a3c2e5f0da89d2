#pragma once
#include "AudioChunkStream.h"
#include "LoudnessMeasurement.h"
#include "WavFileInput.h"

#include <functional>
#include <vector>

namespace offlinehost
{
// About 2.7 s at 48 kHz (1 MB of stereo): audio is handed between threads, and they are woken,
// only every few tens of milliseconds.
constexpr int streamChunkFrames = 131072;

// The consumers that feed the meter's parts, on at most `threads` threads of their own, each
// feeding its share of the parts in turn.
std::vector<AudioChunkStream::Consumer> meterConsumers (LoudnessMeter& meter, int threads = measurementThreads());

// Reads the input from where it stands to its end, a chunk at a time, and hands every chunk to
// each consumer on a thread of its own; only a few chunks, of no more bytes than stereo's,
// are held at any time. Stops early, without a word, once keepGoing returns false. False with
// a message when the file could not be read; every consumer has had all that was read when it
// returns.
bool streamInput (WavFileInput& input, std::vector<AudioChunkStream::Consumer> consumers,
                  const std::function<bool()>& keepGoing, juce::String& error);
} // namespace offlinehost
