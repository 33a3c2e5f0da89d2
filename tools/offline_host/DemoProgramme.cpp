#include "DemoProgramme.h"

#include <cmath>

namespace offlinehost
{
namespace
{
constexpr double twoPi = 6.283185307179586;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// Pink noise by summing first-order filtered white noise at spread corner frequencies.
class PinkNoise
{
public:
    explicit PinkNoise (juce::int64 seed) : random (seed) {}

    double next()
    {
        const auto white = random.nextDouble() * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const auto pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        return pink * 0.11; // roughly unit peak
    }

private:
    juce::Random random;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

// One section of the programme; the level curve is in dB relative to full scale.
enum class Texture { speech, chord, loud, quietTone, pause };

struct Section
{
    double lengthSeconds;
    Texture texture;
    double startDb;
    double endDb;
};

// Fractions of the total length, so any requested duration keeps the same shape (30 s nominal).
constexpr Section sections[] = {
    { 6.0, Texture::speech, -20.0, -14.0 },
    { 1.0, Texture::pause, -90.0, -90.0 },
    { 8.0, Texture::chord, -28.0, -12.0 },
    { 1.5, Texture::pause, -90.0, -90.0 },
    { 5.5, Texture::loud, -6.0, -3.0 },
    { 2.0, Texture::quietTone, -42.0, -42.0 },
    { 6.0, Texture::speech, -12.0, -24.0 },
};

double nominalLength()
{
    double total = 0.0;
    for (const auto& s : sections)
        total += s.lengthSeconds;
    return total;
}

double chordSample (double t, int channel)
{
    // A major triad with a few harmonics; the right channel is detuned slightly for width.
    static constexpr double notes[] = { 220.0, 277.18, 329.63 };
    const auto detune = channel == 0 ? 1.0 : 1.002;
    double sum = 0.0;
    for (auto f : notes)
        sum += std::sin (twoPi * f * detune * t) + 0.3 * std::sin (twoPi * 2.0 * f * detune * t)
             + 0.1 * std::sin (twoPi * 3.0 * f * detune * t);
    return sum / 4.2;
}
} // namespace

juce::AudioBuffer<float> generateDemoProgramme (double sampleRate, double seconds)
{
    const auto numSamples = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> audio (2, numSamples);
    audio.clear();

    PinkNoise noise[] = { PinkNoise (0x7a51), PinkNoise (0x1e37) };
    PinkNoise sharedNoise (0x3c0f);
    const auto timeScale = seconds / nominalLength();

    int sample = 0;
    for (const auto& section : sections)
    {
        const auto sectionSamples = (int) std::lround (section.lengthSeconds * timeScale * sampleRate);
        const auto end = juce::jmin (numSamples, sample + sectionSamples);
        const auto first = sample;

        for (; sample < end; ++sample)
        {
            const auto progress = sectionSamples > 1 ? (double) (sample - first) / (sectionSamples - 1) : 0.0;
            const auto t = sample / sampleRate;
            const auto local = (sample - first) / sampleRate;
            const auto level = dbToGain (section.startDb + (section.endDb - section.startDb) * progress);

            // Short fades at the section edges avoid clicks.
            const auto edge = juce::jmin (1.0, juce::jmin (local, (end - sample) / sampleRate) / 0.01);
            const auto common = sharedNoise.next();

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto own = noise[ch].next();
                double value = 0.0;

                switch (section.texture)
                {
                    case Texture::speech:
                    {
                        // Syllables at ~4 Hz grouped into phrases, mostly centred.
                        const auto syllable = std::pow (std::abs (std::sin (juce::MathConstants<double>::pi * 4.1 * local)), 1.5);
                        const auto phrase = 0.5 + 0.5 * std::sin (twoPi * 0.35 * local);
                        value = (0.8 * common + 0.2 * own) * syllable * (0.4 + 0.6 * phrase) * 2.5;
                        break;
                    }
                    case Texture::chord:
                        value = chordSample (t, ch) + 0.05 * own;
                        break;
                    case Texture::loud:
                    {
                        // Dense noise bed with a hit every half second.
                        const auto beat = std::fmod (local, 0.5);
                        const auto hit = std::exp (-beat * 18.0) * 2.2;
                        value = (0.6 * common + 0.4 * own) * (1.0 + hit) + 0.3 * chordSample (t, ch);
                        break;
                    }
                    case Texture::quietTone:
                        value = std::sin (twoPi * 440.0 * t);
                        break;
                    case Texture::pause:
                        value = own;
                        break;
                }

                audio.setSample (ch, sample, (float) juce::jlimit (-0.98, 0.98, value * level * edge));
            }
        }
    }

    return audio;
}
} // namespace offlinehost
