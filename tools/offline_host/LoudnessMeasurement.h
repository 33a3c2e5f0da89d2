#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace offlinehost
{
struct LoudnessFigures
{
    double integratedLufs = -HUGE_VAL; // -inf when everything is gated out (silence)
    double truePeakDbtp = -HUGE_VAL;
};

// Integrated loudness and true peak of audio fed in order, in pieces of any length,
// measured with libebur128.
class LoudnessAccumulator
{
public:
    LoudnessAccumulator (int channels, double sampleRate);
    ~LoudnessAccumulator();

    // Adds samples [start, start + count) of every channel.
    void add (const juce::AudioBuffer<float>& audio, int start, int count);

    LoudnessFigures figures() const;

private:
    struct State;
    std::unique_ptr<State> state;
    std::vector<float> interleaved;
};

// Integrated loudness and true peak of a whole buffer.
LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);

// Measures a buffer that fills from its start while it is being measured, on a thread
// of its own, so that measuring overlaps the work that fills it. samplesReady tells it
// how far the buffer is final; finish waits for the rest and gives the figures, the
// same as measureLoudness of the whole buffer.
class BackgroundLoudnessMeter
{
public:
    BackgroundLoudnessMeter (const juce::AudioBuffer<float>& source, double sampleRate);
    ~BackgroundLoudnessMeter();

    void samplesReady (int endSample);
    LoudnessFigures finish();

private:
    void run();

    const juce::AudioBuffer<float>& source;
    LoudnessAccumulator accumulator;
    std::mutex lock;
    std::condition_variable readyChanged;
    int ready = 0;
    bool finishing = false;
    std::thread worker;
};

// "-23.0 LUFS" / "-inf" style text for a figure that may be infinite.
juce::String formatDecibels (double value, const char* unit);
} // namespace offlinehost
