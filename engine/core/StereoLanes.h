#pragma once

#include "engine/core/FilterPrimitives.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarsine::lanes
{

// Both channels side by side in one vector register. Element-wise vector arithmetic
// rounds each lane as the scalar operation does (and the core never fuses a multiply
// with an add), so a stage written with these runs each channel's scalar arithmetic
// bit for bit, while keeping a recursion's values in registers between samples.
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairMask __attribute__((vector_size(16)));

inline Pair load(const double (&x)[2])
{
    return Pair { x[0], x[1] };
}

inline void store(double (&x)[2], Pair v)
{
    x[0] = v[0];
    x[1] = v[1];
}

inline Pair splat(double x)
{
    return Pair { x, x };
}

// Whether a comparison holds in both lanes, in either lane.
inline bool all(PairMask m)
{
#if defined(__SSE2__)
    return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) == 3;
#else
    return m[0] != 0 && m[1] != 0;
#endif
}

inline bool any(PairMask m)
{
#if defined(__SSE2__)
    return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) != 0;
#else
    return m[0] != 0 || m[1] != 0;
#endif
}

// std::max(a, b) per lane: b where a < b, otherwise a (so a NaN in either gives a). maxpd
// gives its first operand where it is the greater, otherwise its second: the same selection in
// one instruction, where the compiler may otherwise emit a compare and a blend.
inline Pair max(Pair a, Pair b)
{
#if defined(__SSE2__)
    return reinterpret_cast<Pair>(_mm_max_pd(reinterpret_cast<__m128d>(b), reinterpret_cast<__m128d>(a)));
#else
    return a < b ? b : a;
#endif
}

// std::min(a, b) per lane: b where b < a, otherwise a; minpd(b, a) selects the same.
inline Pair min(Pair a, Pair b)
{
#if defined(__SSE2__)
    return reinterpret_cast<Pair>(_mm_min_pd(reinterpret_cast<__m128d>(b), reinterpret_cast<__m128d>(a)));
#else
    return b < a ? b : a;
#endif
}

// clampCore per lane: hi where x > hi, otherwise x where x > lo, otherwise lo.
inline Pair clamp(Pair x, Pair lo, Pair hi)
{
    return x > hi ? hi : (x > lo ? x : lo);
}

// clamp for lo < hi in both lanes: max(x, lo) (lo where x > lo fails, NaN included), then hi
// where hi is below that, which are the same selections in one maxpd and one minpd.
inline Pair clampOrdered(Pair x, Pair lo, Pair hi)
{
#if defined(__SSE2__)
    const __m128d atLeastLo = _mm_max_pd(reinterpret_cast<__m128d>(x), reinterpret_cast<__m128d>(lo));
    return reinterpret_cast<Pair>(_mm_min_pd(reinterpret_cast<__m128d>(hi), atLeastLo));
#else
    return clamp(x, lo, hi);
#endif
}

// std::fabs per lane: the sign bit cleared, NaN included.
inline Pair abs(Pair x)
{
    const PairMask magnitude = { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL };
    return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(x) & magnitude);
}

// quotient[i] = numerator[i] / denominator[i] over a run, two samples to one vector division:
// where the divisions are not part of a recursion, this halves the divider's work.
inline void divideInPairs(const double* numerator, const double* denominator, double* quotient, int count)
{
    int i = 0;
    for (; i + 1 < count; i += 2)
    {
        const Pair q = Pair { numerator[i], numerator[i + 1] } / Pair { denominator[i], denominator[i + 1] };
        quotient[i] = q[0];
        quotient[i + 1] = q[1];
    }
    if (i < count)
        quotient[i] = numerator[i] / denominator[i];
}

// reciprocal[i] = 1.0 / x[i] over a run, likewise.
inline void reciprocalsInPairs(const double* x, double* reciprocal, int count)
{
    int i = 0;
    for (; i + 1 < count; i += 2)
    {
        const Pair r = splat(1.0) / Pair { x[i], x[i + 1] };
        reciprocal[i] = r[0];
        reciprocal[i + 1] = r[1];
    }
    if (i < count)
        reciprocal[i] = 1.0 / x[i];
}

// stepOnePoleLowPass per lane.
inline Pair onePoleLowPass(Pair& w1, Pair x, const OnePole& c)
{
    const Pair w = c.b * x + c.p * w1;
    const Pair y = w + w1;
    w1 = w;
    return y;
}

// A StereoGainSectionState held in registers.
struct SectionPair
{
    Pair w1;
    Pair w2;
};

inline SectionPair load(const StereoGainSectionState& s)
{
    return SectionPair { load(s.w1), load(s.w2) };
}

inline void store(StereoGainSectionState& s, const SectionPair& v)
{
    store(s.w1, v.w1);
    store(s.w2, v.w2);
}

// stepGainSection per lane.
inline Pair gainSection(SectionPair& s, Pair x, const GainSection& c)
{
    const Pair w = c.g * x - c.a1 * s.w1 - c.a2 * s.w2;
    const Pair y = w + c.c1 * s.w1 + c.c2 * s.w2;
    s.w2 = s.w1;
    s.w1 = w;
    return y;
}

// stepStereoTransposedBiquad per lane, the form's two registers held as a SectionPair.
inline Pair transposedBiquad(SectionPair& s, Pair x, const Biquad& c)
{
    const Pair y = c.b0 * x + s.w1;
    s.w1 = c.b1 * x + s.w2 - c.a1 * y;
    s.w2 = c.b2 * x - c.a2 * y;
    return y;
}

// One block of stepStereoAllpassPeaks per lane, its two registers held with the products
// k p' and k q' the next sample takes: the step forms exactly these products itself (k p for
// q, k q for the output), so carrying them spares forming each a second time.
template <typename V>
struct AllpassRegisters
{
    V p;
    V q;
    V kp;
    V kq;
};

template <typename V>
inline AllpassRegisters<V> allpassRegisters(V p, V q, V k)
{
    return AllpassRegisters<V> { p, q, k * p, k * q };
}

// p = u - k p', q = (k p + p') - k q', returns k q + q'.
template <typename V>
inline V allpassBlock(AllpassRegisters<V>& s, V u, V k)
{
    const V p = u - s.kp;
    const V kp = k * p;
    const V q = kp + s.p - s.kq;
    const V kq = k * q;
    const V out = kq + s.q;
    s = AllpassRegisters<V> { p, q, kp, kq };
    return out;
}

// Runs N sections of a cascade over a run of samples in place, the states in registers for
// the whole run: with the rest of the chain in passes of its own, the processor can overlap
// the sections of several samples.
template <int N>
inline void runSections(StereoGainSectionState* states, const GainSection* sections, Pair* x, int count)
{
    SectionPair s[static_cast<std::size_t>(N)];
    for (int k = 0; k < N; ++k)
        s[k] = load(states[k]);
    for (int i = 0; i < count; ++i)
    {
        Pair v = x[i];
        for (int k = 0; k < N; ++k)
            v = gainSection(s[k], v, sections[k]);
        x[i] = v;
    }
    for (int k = 0; k < N; ++k)
        store(states[k], s[k]);
}

} // namespace tarsine::lanes
