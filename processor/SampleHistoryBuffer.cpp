/*
 * Keeps a per-channel ring of recent samples: prepare sizes and clears it, push copies each block
 * in at writePos and wraps, and readLatest copies the newest samples back, oldest first. The count
 * of the last read, kept in readLength, limits each later push to size minus that count.
 */
#include "processor/SampleHistoryBuffer.h"

void SampleHistoryBuffer::prepare (int newNumChannels, int numSamples)
{
    size = juce::jmax (0, numSamples);
    numChannels = juce::jmax (0, newNumChannels);
    // size - 1 lets a push before any read write only one sample, e.g. size 1024 gives a first
    // push of 1 sample.
    readLength.store (size - 1);
    writePos.store (0);

    const auto total = (size_t) numChannels * (size_t) size;
    samples.reset (total > 0 ? new std::atomic<float>[total] : nullptr);

    for (size_t i = 0; i < total; ++i)
        samples[i].store (0.0f, std::memory_order_relaxed);

    // Until pushes overwrite it, a read of channel 0 returns fillValue and any other channel
    // returns zeros.
    if (numChannels > 0)
        for (int i = 0; i < size; ++i)
            channelData (0)[i].store ((float) fillValue, std::memory_order_relaxed);
}

void SampleHistoryBuffer::push (const juce::AudioBuffer<float>& source)
{
    if (size <= 0)
        return;

    // E.g. size 1024 after a read of 1000: a 512-sample block writes only its first 24 samples.
    const int count = juce::jmin (source.getNumSamples(), size - readLength.load());

    if (count <= 0)
        return;

    const int start = writePos.load();
    const int firstRun = juce::jmin (count, size - start);
    // A cleared source writes zeros without its data being read.
    const bool silent = source.hasBeenCleared();
    const int channels = juce::jmin (numChannels, source.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        auto* ring = channelData (c);
        const float* from = source.getReadPointer (c);

        for (int i = 0; i < firstRun; ++i)
            ring[start + i].store (silent ? 0.0f : from[i], std::memory_order_relaxed);

        // The samples that run past the ring's end continue from index 0.
        for (int i = firstRun; i < count; ++i)
            ring[i - firstRun].store (silent ? 0.0f : from[i], std::memory_order_relaxed);
    }

    int next = start + count;

    if (next >= size)
        next -= size;

    writePos.store (next);
}

void SampleHistoryBuffer::readLatest (float* destination, int channel, int count)
{
    if (destination == nullptr || channel < 0 || channel >= numChannels || size <= 0)
        return;

    count = juce::jlimit (0, size, count);
    // Stored for push, which from now on writes at most size - count samples per block.
    readLength.store (count);

    int start = writePos.load() - count;

    if (start < 0)
        start += size;

    const int firstRun = juce::jmin (count, size - start);
    const auto* ring = channelData (channel);

    for (int i = 0; i < firstRun; ++i)
        destination[i] = ring[start + i].load (std::memory_order_relaxed);

    for (int i = firstRun; i < count; ++i)
        destination[i] = ring[i - firstRun].load (std::memory_order_relaxed);
}
