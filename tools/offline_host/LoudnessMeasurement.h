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
};

// Integrated loudness and true peak of audio fed in order, in pieces of any length, measured
// with libebur128. The work is split into parts that can run on threads of their own at the
// same time, each fed all of the audio in order: part 0 the integrated loudness of all
// channels, part 1 + c the true peak of channel c. The figures are the same as one
// libebur128 state measuring both reads.
class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();

    int numParts() const;

    // Feeds samples [start, start + count) of every channel to one part. Each part may be fed
    // from its own thread; one part from one thread at a time.
    void addToPart (int part, const juce::AudioBuffer<float>& audio, int start, int count);

    // Once every part has been fed everything.
    LoudnessFigures figures() const;

private:
    struct Part;
    std::vector<std::unique_ptr<Part>> parts;
};

// Integrated loudness and true peak of a whole buffer, the parts measured at once on threads
// of their own.
LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);

// "-23.0 LUFS" / "-inf" style text for a figure that may be infinite.
juce::String formatDecibels (double value, const char* unit);
} // namespace offlinehost
