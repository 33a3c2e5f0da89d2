#pragma once

#include <cstddef>

namespace tarsine
{

// The three filter forms every fixed filter of the core is built from. All are
// designed for 48 kHz; coefficients come from each stage's own tables.

// One-pole low-pass (bilinear at 48 kHz): b = K/(1+K), p = (1-K)/(1+K).
// Unity gain at DC because the output adds the previous state.
struct OnePole
{
    double b;
    double p;
};

inline double stepOnePoleLowPass(double& w1, double x, const OnePole& c)
{
    const double w = c.b * x + c.p * w1;
    const double y = w + w1;
    w1 = w;
    return y;
}

// First-order high-pass with the same pole; here b = 1/(1+K).
inline double stepOnePoleHighPass(double& w1, double x, const OnePole& c)
{
    const double w = c.b * x + c.p * w1;
    const double y = w - w1;
    w1 = w;
    return y;
}

// Second-order section, direct form II with the gain at the input:
// numerator 1, c1, c2; denominator 1, a1, a2.
struct GainSection
{
    double g;
    double c1;
    double c2;
    double a1;
    double a2;
};

struct SectionState
{
    double w1 = 0.0;
    double w2 = 0.0;
};

// One section's states for both channels side by side, so a stereo cascade can
// step the two channels together in the two lanes of a vector register.
struct StereoGainSectionState
{
    double w1[2] {};
    double w2[2] {};
};

// One block of two first-order allpasses, both channels side by side.
struct StereoAllpassBlockState
{
    double p[2] {};
    double q[2] {};
};

inline double stepGainSection(SectionState& s, double x, const GainSection& c)
{
    const double w = c.g * x - c.a1 * s.w1 - c.a2 * s.w2;
    const double y = w + c.c1 * s.w1 + c.c2 * s.w2;
    s.w2 = s.w1;
    s.w1 = w;
    return y;
}

// A cascade of sections applied in order.
template <std::size_t N>
inline double stepGainCascade(SectionState (&states)[N], double x, const GainSection (&sections)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        x = stepGainSection(states[i], x, sections[i]);
    return x;
}

// Biquad in transposed direct form II with a0 = 1.
struct Biquad
{
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
};

inline double stepTransposedBiquad(SectionState& s, double x, const Biquad& c)
{
    const double y = c.b0 * x + s.w1;
    s.w1 = c.b1 * x + s.w2 - c.a1 * y;
    s.w2 = c.b2 * x - c.a2 * y;
    return y;
}

// One section of stepGainSection over both channels at once, each lane with the scalar
// operations in the same order (element-wise vector arithmetic rounds each lane as the
// scalar operation does), so every channel sees the single-channel result bit for bit.
inline void stepStereoGainSection(StereoGainSectionState& s, double (&x)[2], const GainSection& c)
{
#if defined(__GNUC__)
    typedef double Lanes __attribute__((vector_size(16)));
    const Lanes v = { x[0], x[1] };
    const Lanes w1 = { s.w1[0], s.w1[1] };
    const Lanes w2 = { s.w2[0], s.w2[1] };
    const Lanes w = c.g * v - c.a1 * w1 - c.a2 * w2;
    const Lanes y = w + c.c1 * w1 + c.c2 * w2;
    for (int ch = 0; ch < 2; ++ch)
    {
        s.w2[ch] = w1[ch];
        s.w1[ch] = w[ch];
        x[ch] = y[ch];
    }
#else
    for (int ch = 0; ch < 2; ++ch)
    {
        const double w = c.g * x[ch] - c.a1 * s.w1[ch] - c.a2 * s.w2[ch];
        x[ch] = w + c.c1 * s.w1[ch] + c.c2 * s.w2[ch];
        s.w2[ch] = s.w1[ch];
        s.w1[ch] = w;
    }
#endif
}

// One transposed direct form II biquad over both channels at once, each lane with the
// operations of stepTransposedBiquad in the same order; w1 and w2 hold the form's two
// registers per channel. Element-wise vector arithmetic rounds each lane as the scalar
// operation does, so every channel sees the single-channel result bit for bit.
inline void stepStereoTransposedBiquad(StereoGainSectionState& s, double (&x)[2], const Biquad& c)
{
#if defined(__GNUC__)
    typedef double Lanes __attribute__((vector_size(16)));
    const Lanes v = { x[0], x[1] };
    const Lanes w1 = { s.w1[0], s.w1[1] };
    const Lanes w2 = { s.w2[0], s.w2[1] };
    const Lanes y = c.b0 * v + w1;
    const Lanes nextW1 = c.b1 * v + w2 - c.a1 * y;
    const Lanes nextW2 = c.b2 * v - c.a2 * y;
    for (int ch = 0; ch < 2; ++ch)
    {
        s.w1[ch] = nextW1[ch];
        s.w2[ch] = nextW2[ch];
        x[ch] = y[ch];
    }
#else
    for (int ch = 0; ch < 2; ++ch)
    {
        const double y = c.b0 * x[ch] + s.w1[ch];
        s.w1[ch] = c.b1 * x[ch] + s.w2[ch] - c.a1 * y;
        s.w2[ch] = c.b2 * x[ch] - c.a2 * y;
        x[ch] = y;
    }
#endif
}

// clamp as the core uses it: hi when x > hi, otherwise max(lo, x) (so NaN gives lo).
inline double clampCore(double x, double lo, double hi)
{
    return x > hi ? hi : (x > lo ? x : lo);
}

} // namespace tarsine
