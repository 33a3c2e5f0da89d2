#include "AudioChunkStream.h"
#include "UnexpectedFailure.h"

#include <algorithm>

namespace offlinehost
{
AudioChunkStream::AudioChunkStream (int channelCount, int chunkFrames, std::vector<Consumer> consumersToRun,
                                    int poolChunks)
    : channels (channelCount),
      pool ((size_t) juce::jmax (1, poolChunks)),
      consumers (std::move (consumersToRun)),
      consumed (consumers.size(), 0)
{
    for (auto& chunk : pool)
        chunk.audio.setSize (channels, juce::jmax (1, chunkFrames));

    // A thread that cannot start (or memory that runs out meanwhile) fails the stream as a whole:
    // the consumers already running end and are joined before the failure goes on, as
    // destroying a thread that still runs would end the process.
    threads.reserve (consumers.size());
    try
    {
        for (size_t i = 0; i < consumers.size(); ++i)
            threads.push_back (startThread ([this, i] { consume (i); }));
    }
    catch (...)
    {
        finish();
        throw;
    }
}

AudioChunkStream::~AudioChunkStream()
{
    finish();
}

void AudioChunkStream::append (const juce::AudioBuffer<float>& source, int count)
{
    int done = 0;
    while (done < count)
    {
        if (! haveFillingChunk)
        {
            std::unique_lock<std::mutex> guard (lock);
            chunkConsumed.wait (guard, [this] { return handedOver - oldestUnconsumed() < (std::int64_t) pool.size(); });
            haveFillingChunk = true;
        }

        auto& chunk = pool[(size_t) (handedOver % (std::int64_t) pool.size())].audio;
        const auto n = juce::jmin (count - done, chunk.getNumSamples() - filling);
        for (int ch = 0; ch < channels; ++ch)
            chunk.copyFrom (ch, filling, source, ch, done, n);
        filling += n;
        done += n;

        if (filling == chunk.getNumSamples())
            handOverFillingChunk();
    }
}

void AudioChunkStream::finish()
{
    if (filling > 0)
        handOverFillingChunk();

    {
        const std::lock_guard<std::mutex> guard (lock);
        ended = true;
    }
    chunkHandedOver.notify_all();

    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
}

std::int64_t AudioChunkStream::chunksHandedOver() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return handedOver;
}

void AudioChunkStream::handOverFillingChunk()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        pool[(size_t) (handedOver % (std::int64_t) pool.size())].frames = filling;
        ++handedOver;
    }
    // One consumer is woken here and wakes the others: on a busy machine a wake-up is often
    // where the waking thread loses its processor, and this one is the render's.
    chunkHandedOver.notify_one();
    filling = 0;
    haveFillingChunk = false;
}

void AudioChunkStream::consume (size_t consumer)
{
    for (std::int64_t next = 0;; ++next)
    {
        {
            std::unique_lock<std::mutex> guard (lock);
            chunkHandedOver.wait (guard, [&] { return handedOver > next || ended; });
            if (handedOver <= next)
                return;
        }
        chunkHandedOver.notify_all(); // passes the producer's wake-up on

        // The producer leaves this chunk alone until this consumer's count passes it.
        const auto& chunk = pool[(size_t) (next % (std::int64_t) pool.size())];
        consumers[consumer] (chunk.audio, chunk.frames);

        {
            const std::lock_guard<std::mutex> guard (lock);
            consumed[consumer] = next + 1;
        }
        chunkConsumed.notify_one();
    }
}

std::int64_t AudioChunkStream::oldestUnconsumed() const
{
    return consumed.empty() ? handedOver : *std::min_element (consumed.begin(), consumed.end());
}
} // namespace offlinehost
