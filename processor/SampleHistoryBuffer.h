#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

// A multichannel ring of the most recent samples, shared by one writer (the audio thread,
// push) and one reader (the message thread, readLatest) without a lock. The two indices are
// atomic, and the samples are relaxed atomics too, so a read that overlaps a push is free of
// data races; it may just see part of the block being written.
class SampleHistoryBuffer
{
public:
    SampleHistoryBuffer() = default;

    // Not concurrent with push or readLatest. Clears every channel, then fills channel 0 with
    // fillValue.
    void prepare (int numChannels, int numSamples);

    // Writes the first min(m, size - last read length) samples of the block; a block flagged
    // as silent writes zeros. The source needs at least as many channels as the ring.
    void push (const juce::AudioBuffer<float>& source);

    // Copies the count most recent samples of one channel, oldest first. The count is limited
    // to the ring's size.
    void readLatest (float* destination, int channel, int count);

    int getSize() const noexcept { return size; }
    int getNumChannels() const noexcept { return numChannels; }
    int getWritePosition() const noexcept { return writePos.load(); }
    int getReadLength() const noexcept { return readLength.load(); }

    double fillValue = 0.0;

private:
    std::atomic<float>* channelData (int channel) const noexcept { return samples.get() + (size_t) channel * (size_t) size; }

    int size = 0;
    std::atomic<int> readLength { 0 };
    std::atomic<int> writePos { 0 };
    int numChannels = 0;
    std::unique_ptr<std::atomic<float>[]> samples;

    JUCE_DECLARE_NON_COPYABLE (SampleHistoryBuffer)
};
