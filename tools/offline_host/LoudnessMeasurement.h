#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace offlinehost
{
struct LoudnessFigures
{
    double integratedLufs = -HUGE_VAL; // -inf when everything is gated out (silence)
    double truePeakDbtp = -HUGE_VAL;

    // Why the integrated loudness was not measured; empty when it was.
    juce::String loudnessNotMeasured;

    // NaN and infinite samples, measured as 0.
    juce::int64 nonFiniteSamples = 0;

    // The frames measured: with none, there is no true peak either.
    juce::int64 frames = 0;

    // Samples near the largest float are finite, but the oversampling that finds the true peak
    // adds them up past what a float holds. The true peak is then +inf: over anything that can
    // be given, and no silence. The sample peak is measured all the same.
    bool truePeakOverflowed = false;
    double samplePeakDbfs = -HUGE_VAL;
};

// Integrated loudness and true peak of audio fed in order, in pieces of any length, measured
// with libebur128. The work is split into parts that can run on threads of their own at the
// same time, each fed all of the audio in order: the integrated loudness of all channels,
// weighed by their positions (see ChannelWeights.h), unless they cannot be weighed, and the
// true peak of each channel. The figures are the same as one libebur128 state measuring both
// reads. A NaN or infinite sample is measured as 0 and counted; the audio is left as it is.
class LoudnessMeter
{
public:
    // The channel mask is WAVE_FORMAT_EXTENSIBLE's, 0 when the file gives none.
    LoudnessMeter (int channels, double sampleRate, juce::uint32 channelMask = 0);
    ~LoudnessMeter();

    int numParts() const;

    // Feeds samples [start, start + count) of every channel to one part. Each part may be fed
    // from its own thread; one part from one thread at a time.
    void addToPart (int part, const juce::AudioBuffer<float>& audio, int start, int count);

    // Feeds the parts first, first + step, first + 2 step... in turn: one thread's share of the
    // parts when step threads share them.
    void addToParts (int first, int step, const juce::AudioBuffer<float>& audio, int start, int count);

    // Once every part has been fed everything.
    LoudnessFigures figures() const;

private:
    struct Part;
    std::vector<std::unique_ptr<Part>> parts;
    double rate = 0.0;
    bool measuresLoudness = false; // then parts[0] does
    juce::String refusal;          // why it does not
};

// How many threads share the measurement's parts: the machine's cores, at least 1, however
// many channels there are.
int measurementThreads();

// Integrated loudness and true peak of a whole buffer, the parts measured at once on at most
// `threads` threads.
LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate, juce::uint32 channelMask = 0,
                                 int threads = measurementThreads());

// "-23.0 LUFS" / "-inf LUFS" / "+inf LUFS" style text for a figure that may be infinite.
juce::String formatDecibels (double value, const char* unit);
} // namespace offlinehost
