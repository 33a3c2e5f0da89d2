#pragma once

// A minute and a quarter of deterministic programme of the kinds the engine
// meets on air: pauses, quiet speech-like passages, loud music with drum hits,
// bursts far over the drive, bass that leads the bands, bass-heavy passages
// that drive the limiter, a drop from loud to quiet long enough for the long
// loudness window to empty, and changes of stereo width. Every sample
// is a pure function of its index and a fixed-seed noise source, so runs on
// any machine see the same input bit for bit.
#include "TestSignals.h"

#include <cmath>

namespace testsignals
{
class VariedProgramme
{
public:
    static constexpr long seconds = 76;
    static constexpr long length = seconds * 48000;

    struct Pair
    {
        double left;
        double right;
    };

    Pair next(long n)
    {
        const double t = static_cast<double>(n) / sampleRate;
        const double a = noise.next();
        const double b = noise.next();
        switch (sectionAt(t))
        {
        case Section::speech: return speech(t, 0.25, a);
        case Section::silence: return { 0.0, 0.0 };
        case Section::loudMusic: return loudMusic(n, t, a, b);
        case Section::quietSpeech: return speech(t, 0.004, a);
        case Section::bassHeavy: return bassHeavy(n, t, a);
        case Section::nearSilence: return { 1e-4 * a, 1e-4 * b };
        case Section::brightHits: return brightHits(n, t, a, b);
        case Section::oneSided: return oneSided(n, t, a);
        case Section::hardDriven: return hardDriven(n, t, a, b);
        case Section::bassLed: return bassLed(n, t, a);
        }
        return { 0.0, 0.0 };
    }

private:
    enum class Section
    {
        speech,
        silence,
        loudMusic,
        quietSpeech,
        bassHeavy,
        nearSilence,
        brightHits,
        oneSided,
        hardDriven,
        bassLed
    };

    static Section sectionAt(double t)
    {
        if (t < 5.0) return Section::speech;
        if (t < 8.0) return Section::silence;
        if (t < 16.0) return Section::loudMusic;
        if (t < 20.0) return Section::hardDriven;
        if (t < 25.0) return Section::bassLed;
        if (t < 34.0) return Section::quietSpeech;
        if (t < 44.0) return Section::bassHeavy;
        if (t < 46.0) return Section::nearSilence;
        if (t < 54.0) return Section::brightHits;
        if (t < 60.0) return Section::speech;
        if (t < 62.0) return Section::silence;
        if (t < 68.0) return Section::oneSided;
        return Section::loudMusic;
    }

    // Voiced syllables at about four per second with short gaps between
    // words: a gliding fundamental with falling harmonics and some breath.
    static Pair speech(double t, double level, double breath)
    {
        const double syllable = std::sin(pi * std::fmod(t * 3.7, 1.0));
        const double word = std::fmod(t, 1.3) < 1.05 ? 1.0 : 0.0;
        const double envelope = level * syllable * syllable * word;
        const double f0 = 140.0 + 40.0 * std::sin(2.0 * pi * 0.6 * t);
        double voiced = 0.0;
        for (int h = 1; h <= 12; ++h)
            voiced += std::sin(2.0 * pi * f0 * h * t) / static_cast<double>(h);
        const double x = envelope * (voiced + 0.3 * breath);
        return { x, 0.95 * x };
    }

    // Chords, bass line, a kick on every beat and a snare on the off-beats at 120 bpm.
    static Pair loudMusic(long n, double t, double a, double b)
    {
        const double beat = std::fmod(t, 0.5);
        const double kick = 0.9 * std::exp(-beat / 0.12) * std::sin(2.0 * pi * (50.0 + 60.0 * std::exp(-beat / 0.03)) * beat);
        const double offBeat = std::fmod(t + 0.25, 0.5);
        const double snare = 0.6 * std::exp(-offBeat / 0.07) * a;
        const double chord = sine(261.6, n, 0.15) + sine(329.6, n, 0.12) + sine(392.0, n, 0.12) + sine(3520.0, n, 0.03);
        const double bass = sine(82.4, n, 0.35);
        const double common = kick + bass + chord;
        return { common + snare, common + 0.8 * snare + 0.1 * b - sine(523.2, n, 0.1) };
    }

    // Decaying bursts that step from 45 Hz to 105 Hz under a sustained 55 Hz
    // tone, loud enough that the limiter must act on the bass.
    static Pair bassHeavy(long n, double t, double a)
    {
        const double burstTime = std::fmod(t, 0.4);
        const double burstFrequency = 45.0 + 10.0 * std::floor(std::fmod(t / 0.4, 7.0));
        const double burst = 1.2 * std::exp(-burstTime / 0.15) * std::sin(2.0 * pi * burstFrequency * burstTime);
        const double x = burst + sine(55.0, n, 0.6) + 0.05 * a;
        return { x, 0.9 * x + sine(110.0, n, 0.1) };
    }

    // Broadband hits with bright content, as in dense pop mixes.
    static Pair brightHits(long n, double t, double a, double b)
    {
        const double hit = std::exp(-std::fmod(t, 0.25) / 0.02);
        const double bright = sine(7000.0, n, 0.2) + sine(11000.0, n, 0.1);
        const double body = sine(196.0, n, 0.3) + sine(65.4, n, 0.4);
        return { body + bright + 1.1 * hit * a, body - bright + 1.1 * hit * b };
    }

    // Programme on the left channel only: the widest stereo image.
    static Pair oneSided(long n, double t, double a)
    {
        const double swell = 0.5 + 0.4 * std::sin(2.0 * pi * 0.25 * t);
        return { swell * (sine(220.0, n, 0.6) + sine(1760.0, n, 0.2) + 0.2 * a), 0.0 };
    }

    // Short broadband bursts far over the drive, over a quiet bed.
    static Pair hardDriven(long n, double t, double a, double b)
    {
        const double level = std::fmod(t, 1.0) < 0.3 ? 1.0 : 0.06;
        const double tones = sine(150.0, n, 0.5) + sine(2500.0, n, 0.3) + sine(8000.0, n, 0.2);
        return { level * (tones + 0.7 * a), level * (tones + 0.7 * b) };
    }

    // Swelling bass alone: the low band is driven while the others carry almost nothing.
    static Pair bassLed(long n, double t, double a)
    {
        const double swell = 0.7 + 0.3 * std::sin(2.0 * pi * 0.5 * t);
        const double x = swell * (sine(50.0, n, 0.8) + sine(75.0, n, 0.4)) + 0.002 * a;
        return { x, 0.95 * x };
    }

    Noise noise;
};
} // namespace testsignals
