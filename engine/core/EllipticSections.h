#pragma once

#include "engine/core/FilterPrimitives.h"
#include "engine/core/GeneratedFilterCoefficients.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarsine
{

// A generated elliptic table ({ g, c1, a1, a2 } per section, numerator 1, c1, 1)
// in the core's section form.
struct EllipticCascade
{
    GainSection sections[generated::ellipticSectionCount];
};

constexpr EllipticCascade ellipticSections(const double (&table)[generated::ellipticSectionCount][4])
{
    EllipticCascade result {};
    for (int i = 0; i < generated::ellipticSectionCount; ++i)
        result.sections[i] = GainSection { table[i][0], table[i][1], 1.0, table[i][2], table[i][3] };
    return result;
}

// Runs the same cascade over both channels at once. Each lane performs exactly
// the operations of stepGainSection in the same order (packed multiplies, adds
// and subtracts round each lane as the scalar ones do), so every channel sees
// the single-channel arithmetic bit for bit.
inline void stepStereoGainSections(StereoGainSectionState* states, double (&x)[2], const GainSection* sections, int N)
{
#if defined(__SSE2__)
    __m128d v = _mm_loadu_pd(x);
    for (int i = 0; i < N; ++i)
    {
        const GainSection& c = sections[i];
        StereoGainSectionState& s = states[i];
        const __m128d w1 = _mm_loadu_pd(s.w1);
        const __m128d w2 = _mm_loadu_pd(s.w2);
        const __m128d w = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(c.g), v), _mm_mul_pd(_mm_set1_pd(c.a1), w1)),
                                     _mm_mul_pd(_mm_set1_pd(c.a2), w2));
        v = _mm_add_pd(_mm_add_pd(w, _mm_mul_pd(_mm_set1_pd(c.c1), w1)), _mm_mul_pd(_mm_set1_pd(c.c2), w2));
        _mm_storeu_pd(s.w2, w1);
        _mm_storeu_pd(s.w1, w);
    }
    _mm_storeu_pd(x, v);
#else
    for (int i = 0; i < N; ++i)
        stepStereoGainSection(states[i], x, sections[i]);
#endif
}

// Runs a chain of allpass blocks over both channels at once and raises each channel's
// peak to every block output's magnitude (block `scaledBlock`'s output taken times
// `scale`). Each lane performs the single-channel operations in the same order:
// p = u - k p', q = (k p + p') - k q', u = k q + q', peak = max(peak, |u|), with
// max(|u|, peak) in the vector form returning peak whenever peak < |u| is false, as
// std::max(peak, |u|) does, NaN included.
inline void stepStereoAllpassPeaks(StereoAllpassBlockState* blocks, int count, double k, const double (&input)[2],
                                   double (&peak)[2], int scaledBlock = -1, double scale = 1.0)
{
#if defined(__SSE2__)
    const __m128d kv = _mm_set1_pd(k);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d u = _mm_loadu_pd(input);
    __m128d pk = _mm_loadu_pd(peak);
    for (int b = 0; b < count; ++b)
    {
        StereoAllpassBlockState& s = blocks[b];
        const __m128d pPrev = _mm_loadu_pd(s.p);
        const __m128d qPrev = _mm_loadu_pd(s.q);
        const __m128d p = _mm_sub_pd(u, _mm_mul_pd(kv, pPrev));
        const __m128d q = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(kv, p), pPrev), _mm_mul_pd(kv, qPrev));
        u = _mm_add_pd(_mm_mul_pd(kv, q), qPrev);
        const __m128d candidate = b == scaledBlock ? _mm_mul_pd(_mm_set1_pd(scale), u) : u;
        pk = _mm_max_pd(_mm_and_pd(candidate, magnitude), pk);
        _mm_storeu_pd(s.p, p);
        _mm_storeu_pd(s.q, q);
    }
    _mm_storeu_pd(peak, pk);
#else
    double u[2] = { input[0], input[1] };
    for (int b = 0; b < count; ++b)
        for (int c = 0; c < 2; ++c)
        {
            double& pPrev = blocks[b].p[c];
            double& qPrev = blocks[b].q[c];
            const double p = u[c] - k * pPrev;
            const double q = k * p + pPrev - k * qPrev;
            u[c] = k * q + qPrev;
            const double candidate = b == scaledBlock ? scale * u[c] : u[c];
            // -0 and NaN magnitudes leave the peak as |x| would: the comparison fails.
            const double magnitude = candidate >= 0.0 ? candidate : -candidate;
            peak[c] = peak[c] < magnitude ? magnitude : peak[c];
            pPrev = p;
            qPrev = q;
        }
#endif
}

// Transposed direct form II biquads over both channels at once (see stepStereoTransposedBiquad).
inline void stepStereoTransposedBiquads(StereoGainSectionState* states, double (&x)[2], const Biquad* sections, int N)
{
    for (int i = 0; i < N; ++i)
        stepStereoTransposedBiquad(states[i], x, sections[i]);
}

template <std::size_t N>
inline void stepStereoGainCascade(StereoGainSectionState (&states)[N], double (&x)[2], const GainSection (&sections)[N])
{
    stepStereoGainSections(states, x, sections, static_cast<int>(N));
}

} // namespace tarsine
