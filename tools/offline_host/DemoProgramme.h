#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>

namespace offlinehost
{
// A deterministic stereo programme that exercises a loudness processor: speech-like pink-noise
// phrases, a chord bed that swells, loud passages with drum-like hits, quiet stretches and pauses.
// It is made a piece at a time, in order, so that a programme of hours takes no more memory than
// one piece; the pieces put together are the same, sample for sample, however they are cut.
class DemoProgramme
{
public:
    DemoProgramme (double sampleRate, double seconds);

    juce::int64 totalFrames() const { return total; }
    juce::int64 framesLeft() const { return total - position; }

    // Fills samples [0, count) of both channels of dest with the next frames (silence past the
    // end); count is at most dest's length.
    void render (juce::AudioBuffer<float>& dest, int count);

private:
    class PinkNoise
    {
    public:
        explicit PinkNoise (juce::int64 seed) : random (seed) {}
        double next();

    private:
        juce::Random random;
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    };

    void startSection (size_t index);
    void sampleAt (juce::int64 frame, float (&out)[2]);

    const double sampleRate;
    const juce::int64 total;
    const double timeScale;
    PinkNoise noise[2] { PinkNoise (0x7a51), PinkNoise (0x1e37) };
    PinkNoise sharedNoise { 0x3c0f };

    juce::int64 position = 0;
    size_t section = 0;                // the section position lies in, or past the last
    juce::int64 sectionFirst = 0, sectionEnd = 0, sectionFrames = 0;
};

// The whole programme in one buffer, for short lengths.
juce::AudioBuffer<float> generateDemoProgramme (double sampleRate, double seconds);
} // namespace offlinehost
