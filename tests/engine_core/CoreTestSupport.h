/*
 * Shared helpers for the engine core tests: a heap-allocated engine that is already initialised, a
 * sine source at the fixed 48 kHz rate, and response evaluators that put z^-1 = e^(-j2πf/fs) into
 * a filter's transfer function and return its magnitude in decibels. settledPeak drives a caller's
 * per-sample function and keeps the peak only after a settling count. Tones and responses share
 * the one sampleRate, so their frequencies agree.
 */
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/FilterPrimitives.h"

#include <cmath>
#include <complex>
#include <memory>

namespace coretest
{
using namespace tarsine;

constexpr double sampleRate = 48000.0;
constexpr double pi = 3.141592653589793;

// The state record is far too large for the stack.
inline std::unique_ptr<EngineState> makeEngine()
{
    auto engine = std::make_unique<EngineState>();
    initializeEngine(*engine);
    return engine;
}

inline double sine(double frequency, long n, double amplitude = 1.0)
{
    // n is the sample index, so the phase advances by 2πf/fs per sample; at 12000 Hz and n = 1
    // this is sin(π/2), the full amplitude.
    return amplitude * std::sin(2.0 * pi * frequency * static_cast<double>(n) / sampleRate);
}

inline std::complex<double> unitDelay(double frequency)
{
    // Unit-magnitude phasor for one sample of delay at this frequency; 12000 Hz gives e^(-jπ/2) =
    // -j.
    return std::polar(1.0, -2.0 * pi * frequency / sampleRate);
}

template <std::size_t N>
double cascadeMagnitudeDb(const GainSection (&sections)[N], double frequency, double gain = 1.0)
{
    const std::complex<double> z1 = unitDelay(frequency);
    std::complex<double> h = gain;
    for (const GainSection& s : sections)
        h *= s.g * (1.0 + s.c1 * z1 + s.c2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

inline double biquadMagnitudeDb(const Biquad& c, double frequency)
{
    const std::complex<double> z1 = unitDelay(frequency);
    // The Biquad has no a0 field, so its coefficients must already be normalised to a0 = 1.
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

// Peak magnitude of a signal over the last part of a run, after settling.
template <typename Step>
double settledPeak(Step&& step, long settle, long measure)
{
    double peak = 0.0;
    // The step function sees the absolute index n from 0, but only samples from index settle
    // onward count towards the peak.
    for (long n = 0; n < settle + measure; ++n)
    {
        const double y = step(n);
        if (n >= settle)
            peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

inline double toDb(double gain)
{
    // A gain of 0 gives minus infinity; 0.5 gives about -6.02 dB.
    return 20.0 * std::log10(gain);
}
} // namespace coretest
