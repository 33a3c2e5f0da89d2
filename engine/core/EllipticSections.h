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
    {
        const GainSection& c = sections[i];
        StereoGainSectionState& s = states[i];
        for (int ch = 0; ch < 2; ++ch)
        {
            const double w = c.g * x[ch] - c.a1 * s.w1[ch] - c.a2 * s.w2[ch];
            x[ch] = w + c.c1 * s.w1[ch] + c.c2 * s.w2[ch];
            s.w2[ch] = s.w1[ch];
            s.w1[ch] = w;
        }
    }
#endif
}

template <std::size_t N>
inline void stepStereoGainCascade(StereoGainSectionState (&states)[N], double (&x)[2], const GainSection (&sections)[N])
{
    stepStereoGainSections(states, x, sections, static_cast<int>(N));
}

} // namespace tarsine
