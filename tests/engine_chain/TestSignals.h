/*
 * Deterministic signals for the engine chain tests: a sine chosen by sample index at 48 kHz, a
 * linear congruential noise source, and a peak meter that ignores samples before its start index
 * and reports in dB.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace testsignals
{
constexpr double pi = 3.141592653589793;
constexpr double sampleRate = 48000.0;

inline double sine(double frequencyHz, long n, double amplitude = 1.0)
{
    return amplitude * std::sin(2.0 * pi * frequencyHz * static_cast<double>(n) / sampleRate);
}

// Small deterministic noise source in [-1, 1).
struct Noise
{
    std::uint32_t state = 12345u;
    double next()
    {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run.
        state = state * 1664525u + 1013904223u;
        // Dividing by 2^31 maps [0, 2^32) onto [0, 2); subtracting 1 gives [-1, 1).
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// Largest magnitude seen, from a start sample on.
struct PeakMeter
{
    long start = 0;
    double peak = 0.0;
    void add(long n, double x)
    {
        if (n >= start)
            peak = std::max(peak, std::fabs(x));
    }
    // With nothing counted the peak stays 0, so this returns minus infinity.
    double db() const { return 20.0 * std::log10(peak); }
};
} // namespace testsignals
