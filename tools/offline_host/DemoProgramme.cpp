#include "DemoProgramme.h"

#include <cmath>
#include <iterator>

namespace offlinehost
{
namespace
{
constexpr double twoPi = 6.283185307179586;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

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

// Pink noise by summing first-order filtered white noise at spread corner frequencies.
double DemoProgramme::PinkNoise::next()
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

DemoProgramme::DemoProgramme (double rate, double seconds)
    : sampleRate (rate), total (juce::jmax<juce::int64> (1, std::llround (seconds * rate))),
      timeScale (seconds / nominalLength())
{
    startSection (0);
}

void DemoProgramme::startSection (size_t index)
{
    section = index;
    if (section >= std::size (sections))
        return;

    // Each section starts where the one before ended, and none runs past the programme's end.
    sectionFirst = sectionEnd;
    sectionFrames = std::llround (sections[section].lengthSeconds * timeScale * sampleRate);
    sectionEnd = juce::jmin (total, sectionFirst + sectionFrames);
}

void DemoProgramme::render (juce::AudioBuffer<float>& dest, int count)
{
    jassert (count <= dest.getNumSamples() && dest.getNumChannels() >= 2);
    for (int i = 0; i < count; ++i, ++position)
    {
        float frame[2] {};
        if (position < total)
            sampleAt (position, frame);
        dest.setSample (0, i, frame[0]);
        dest.setSample (1, i, frame[1]);
    }
}

void DemoProgramme::sampleAt (juce::int64 sample, float (&out)[2])
{
    while (section < std::size (sections) && sample >= sectionEnd)
        startSection (section + 1);

    // Rounding may leave a few frames after the last section: silence.
    if (section >= std::size (sections))
        return;

    const auto& current = sections[section];
    const auto first = sectionFirst;
    const auto end = sectionEnd;
    const auto progress = sectionFrames > 1 ? (double) (sample - first) / (double) (sectionFrames - 1) : 0.0;
    const auto t = (double) sample / sampleRate;
    const auto local = (double) (sample - first) / sampleRate;
    const auto level = dbToGain (current.startDb + (current.endDb - current.startDb) * progress);

    // Short fades at the section edges avoid clicks.
    const auto edge = juce::jmin (1.0, juce::jmin (local, (double) (end - sample) / sampleRate) / 0.01);
    const auto common = sharedNoise.next();

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto own = noise[ch].next();
        double value = 0.0;

        switch (current.texture)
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

        out[ch] = (float) juce::jlimit (-0.98, 0.98, value * level * edge);
    }
}

juce::AudioBuffer<float> generateDemoProgramme (double sampleRate, double seconds)
{
    DemoProgramme programme (sampleRate, seconds);
    juce::AudioBuffer<float> audio (2, (int) programme.totalFrames());
    programme.render (audio, audio.getNumSamples());
    return audio;
}
} // namespace offlinehost
