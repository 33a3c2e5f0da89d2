#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace offlinehost
{
// Hands audio from one producer to several consumers, each on a thread of its own, in chunks
// of a fixed length taken from a small pool that is used over and over: the consumers work
// while the producer goes on, a chunk is filled again only when every consumer has had it,
// and memory stays the pool's however long the audio is.
class AudioChunkStream
{
public:
    // Called on the consumer's own thread with every chunk in order; frames is the chunk's
    // length (chunkFrames but for the last chunk).
    using Consumer = std::function<void (const juce::AudioBuffer<float>& chunk, int frames)>;

    AudioChunkStream (int channels, int chunkFrames, std::vector<Consumer> consumers, int poolChunks = 8);
    ~AudioChunkStream();

    // Producer only: appends the first `channels` channels of source's samples [0, count).
    // Waits while every chunk of the pool is still with a consumer.
    void append (const juce::AudioBuffer<float>& source, int count);

    // Producer only: hands over the last, partly filled chunk and waits until every consumer
    // has had every chunk.
    void finish();

    // How many chunks the producer has handed over so far.
    std::int64_t chunksHandedOver() const;

private:
    void handOverFillingChunk();
    void consume (size_t consumer);
    std::int64_t oldestUnconsumed() const; // with lock held

    struct Chunk
    {
        juce::AudioBuffer<float> audio;
        int frames = 0;
    };

    const int channels;
    std::vector<Chunk> pool;
    std::vector<Consumer> consumers;

    mutable std::mutex lock;
    std::condition_variable chunkHandedOver, chunkConsumed;
    std::int64_t handedOver = 0;       // chunks the consumers may take
    std::vector<std::int64_t> consumed; // per consumer, chunks it is done with
    bool ended = false;

    // The producer's own: frames already in the chunk being filled (the one after the last
    // handed over), and whether that chunk has been taken from the pool.
    int filling = 0;
    bool haveFillingChunk = false;

    std::vector<std::thread> threads;
};
} // namespace offlinehost
