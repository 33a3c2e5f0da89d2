#pragma once

#include "engine/core/FilterPrimitives.h"
#include "engine/core/InstructionSetChoice.h"

#include <cstddef>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarsine
{

// Runs a chain of per-sample stages over a block, skewed: in iteration t stage k works on
// sample t - Skew * k. Each stage takes a sample index, reads what earlier stages left for
// that sample and writes what later stages read, so every stage still sees its samples in
// order and after the stages before it. The stages of one iteration work on different
// samples and do not wait on each other; only each stage's own recursion is carried from
// one iteration to the next, so the processor overlaps them however long the chain.
//
// Stages must not read a later stage's results, nor an earlier stage's results for a later
// sample. Short blocks (the one-sample step) run the stages one after another instead.
template <int Skew = 1, typename... Stage>
__attribute__((flatten)) inline void runPipelined(int count, Stage&&... stage)
{
    static_assert(Skew >= 1, "each stage must lag the one before it");
    constexpr int stages = static_cast<int>(sizeof...(Stage));
    if (count < 2)
    {
        (
            [&] {
                for (int n = 0; n < count; ++n)
                    stage(n);
            }(),
            ...);
        return;
    }

    // Filling and draining, only some stages have a sample; in between, all have.
    auto someStages = [&](int t) {
        int lag = t;
        (
            [&] {
                if (static_cast<unsigned>(lag) < static_cast<unsigned>(count))
                    stage(lag);
                lag -= Skew;
            }(),
            ...);
    };
    auto allStages = [&](int t) {
        int lag = t;
        (
            [&] {
                stage(lag);
                lag -= Skew;
            }(),
            ...);
    };
    constexpr int fillLength = Skew * (stages - 1);
    int t = 0;
    for (; t < fillLength && t < count; ++t)
        someStages(t);
    for (; t < count; ++t)
        allStages(t);
    for (; t < count + fillLength; ++t)
        someStages(t);
}

// The same over a tuple of stages (see the cascade stages below).
template <int Skew = 1, typename Stages>
inline void runPipelinedStages(int count, Stages&& stages)
{
    std::apply([count](auto&&... stage) { runPipelined<Skew>(count, stage...); }, std::forward<Stages>(stages));
}

template <typename... Stage>
inline std::tuple<Stage...> stages(Stage... stage)
{
    return std::tuple<Stage...>(stage...);
}

// A section's coefficients each stored twice, once per lane, so that the per-sample step
// reads them straight from memory instead of spreading each across a register.
struct PairedGainSection
{
    alignas(16) double g[2];
    double c1[2];
    double c2[2];
    double a1[2];
    double a2[2];
};

struct PairedBiquad
{
    alignas(16) double b0[2];
    double b1[2];
    double b2[2];
    double a1[2];
    double a2[2];
};

template <std::size_t N>
struct PairedGainCascade
{
    PairedGainSection sections[N];
};

template <std::size_t N>
struct PairedBiquadCascade
{
    PairedBiquad sections[N];
};

constexpr PairedGainSection pairedSection(const GainSection& c)
{
    return { { c.g, c.g }, { c.c1, c.c1 }, { c.c2, c.c2 }, { c.a1, c.a1 }, { c.a2, c.a2 } };
}

constexpr PairedBiquad pairedSection(const Biquad& c)
{
    return { { c.b0, c.b0 }, { c.b1, c.b1 }, { c.b2, c.b2 }, { c.a1, c.a1 }, { c.a2, c.a2 } };
}

template <std::size_t N>
constexpr PairedGainCascade<N> pairedSections(const GainSection (&c)[N])
{
    PairedGainCascade<N> result {};
    for (std::size_t i = 0; i < N; ++i)
        result.sections[i] = pairedSection(c[i]);
    return result;
}

template <std::size_t N>
constexpr PairedBiquadCascade<N> pairedSections(const Biquad (&c)[N])
{
    PairedBiquadCascade<N> result {};
    for (std::size_t i = 0; i < N; ++i)
        result.sections[i] = pairedSection(c[i]);
    return result;
}

namespace pipeline
{
template <typename Body>
__attribute__((target("avx"), flatten)) void runWithAvx(const Body& body)
{
    body();
}

template <typename Body>
__attribute__((flatten)) void runBaseline(const Body& body)
{
    body();
}
} // namespace pipeline

// Runs body with everything it calls compiled into one function, for processors with AVX
// in its three-operand instruction forms (which save the register copies the two-operand
// forms need and take unaligned operands from memory directly), otherwise for the baseline
// instruction set. The arithmetic is the same either way: AVX has no fused multiply-add, and
// the core never lets the compiler form one.
template <typename Body>
inline void runForThisProcessor(const Body& body)
{
    if (avxFormsInUse())
        pipeline::runWithAvx(body);
    else
        pipeline::runBaseline(body);
}

namespace pipeline
{
// stepStereoGainSection and stepStereoTransposedBiquad with the same operations in each lane,
// but loading and storing the states and the sample whole: the next step reads them whole,
// and a vector read of a value written as two halves waits until the halves reach the cache.
__attribute__((always_inline)) inline void stepGainSection(StereoGainSectionState& s, double (&x)[2],
                                                           const PairedGainSection& c)
{
#if defined(__SSE2__)
    const __m128d v = _mm_loadu_pd(x);
    const __m128d w1 = _mm_loadu_pd(s.w1);
    const __m128d w2 = _mm_loadu_pd(s.w2);
    const __m128d w = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(_mm_load_pd(c.g), v), _mm_mul_pd(_mm_load_pd(c.a1), w1)),
                                 _mm_mul_pd(_mm_load_pd(c.a2), w2));
    _mm_storeu_pd(x, _mm_add_pd(_mm_add_pd(w, _mm_mul_pd(_mm_load_pd(c.c1), w1)), _mm_mul_pd(_mm_load_pd(c.c2), w2)));
    _mm_storeu_pd(s.w2, w1);
    _mm_storeu_pd(s.w1, w);
#else
    stepStereoGainSection(s, x, GainSection { c.g[0], c.c1[0], c.c2[0], c.a1[0], c.a2[0] });
#endif
}

// w1 and w2: the form's two registers per channel.
__attribute__((always_inline)) inline void stepTransposedBiquad(double (&w1)[2], double (&w2)[2], double (&x)[2],
                                                                const PairedBiquad& c)
{
#if defined(__SSE2__)
    const __m128d v = _mm_loadu_pd(x);
    const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(c.b0), v), _mm_loadu_pd(w1));
    const __m128d nextW1 = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(c.b1), v), _mm_loadu_pd(w2)),
                                      _mm_mul_pd(_mm_load_pd(c.a1), y));
    const __m128d nextW2 = _mm_sub_pd(_mm_mul_pd(_mm_load_pd(c.b2), v), _mm_mul_pd(_mm_load_pd(c.a2), y));
    _mm_storeu_pd(w1, nextW1);
    _mm_storeu_pd(w2, nextW2);
    _mm_storeu_pd(x, y);
#else
    StereoGainSectionState s { { w1[0], w1[1] }, { w2[0], w2[1] } };
    stepStereoTransposedBiquad(s, x, Biquad { c.b0[0], c.b1[0], c.b2[0], c.a1[0], c.a2[0] });
    for (int ch = 0; ch < 2; ++ch)
    {
        w1[ch] = s.w1[ch];
        w2[ch] = s.w2[ch];
    }
#endif
}

__attribute__((always_inline)) inline void stepTransposedBiquad(StereoGainSectionState& s, double (&x)[2],
                                                                const PairedBiquad& c)
{
    stepTransposedBiquad(s.w1, s.w2, x, c);
}

// A stereo section's two state registers held in locals through a block, so that a pipeline
// stage keeps them in vector registers instead of loading and storing them every sample.
#if defined(__SSE2__)
struct SectionRegisters
{
    __m128d w1;
    __m128d w2;
};

inline SectionRegisters registersOf(const StereoGainSectionState& s)
{
    return { _mm_loadu_pd(s.w1), _mm_loadu_pd(s.w2) };
}

inline void storeRegisters(StereoGainSectionState& s, const SectionRegisters& r)
{
    _mm_storeu_pd(s.w1, r.w1);
    _mm_storeu_pd(s.w2, r.w2);
}

// stepGainSection's and stepTransposedBiquad's arithmetic on the held registers.
__attribute__((always_inline)) inline void stepGainSection(SectionRegisters& s, double (&x)[2],
                                                           const PairedGainSection& c)
{
    const __m128d v = _mm_loadu_pd(x);
    const __m128d w = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(_mm_load_pd(c.g), v), _mm_mul_pd(_mm_load_pd(c.a1), s.w1)),
                                 _mm_mul_pd(_mm_load_pd(c.a2), s.w2));
    _mm_storeu_pd(x, _mm_add_pd(_mm_add_pd(w, _mm_mul_pd(_mm_load_pd(c.c1), s.w1)), _mm_mul_pd(_mm_load_pd(c.c2), s.w2)));
    s.w2 = s.w1;
    s.w1 = w;
}

__attribute__((always_inline)) inline void stepTransposedBiquad(SectionRegisters& s, double (&x)[2],
                                                                const PairedBiquad& c)
{
    const __m128d v = _mm_loadu_pd(x);
    const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(c.b0), v), s.w1);
    s.w1 = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(c.b1), v), s.w2), _mm_mul_pd(_mm_load_pd(c.a1), y));
    s.w2 = _mm_sub_pd(_mm_mul_pd(_mm_load_pd(c.b2), v), _mm_mul_pd(_mm_load_pd(c.a2), y));
    _mm_storeu_pd(x, y);
}
#else
using SectionRegisters = StereoGainSectionState;

inline SectionRegisters registersOf(const StereoGainSectionState& s)
{
    return s;
}

inline void storeRegisters(StereoGainSectionState& s, const SectionRegisters& r)
{
    s = r;
}
#endif

template <std::size_t N>
inline void loadRegisters(const StereoGainSectionState (&states)[N], SectionRegisters (&registers)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        registers[i] = registersOf(states[i]);
}

template <std::size_t N>
inline void storeRegisters(StereoGainSectionState (&states)[N], const SectionRegisters (&registers)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        storeRegisters(states[i], registers[i]);
}

#if defined(__SSE2__) // (otherwise the registers are the states, and the forms below serve)
template <std::size_t N, std::size_t... I>
inline auto gainSections(SectionRegisters* registers, const PairedGainSection* sections, double (*data)[2],
                         std::index_sequence<I...>)
{
    return std::make_tuple(
        [registers, sections, data](int n) { stepGainSection(registers[I], data[n], sections[I]); }...);
}

template <std::size_t N, std::size_t... I>
inline auto transposedBiquads(SectionRegisters* registers, const PairedBiquad* sections, double (*data)[2],
                              std::index_sequence<I...>)
{
    return std::make_tuple(
        [registers, sections, data](int n) { stepTransposedBiquad(registers[I], data[n], sections[I]); }...);
}
#endif

template <std::size_t N, std::size_t... I>
inline auto gainSections(StereoGainSectionState* states, const PairedGainSection* sections, double (*data)[2],
                         std::index_sequence<I...>)
{
    return std::make_tuple([states, sections, data](int n) { stepGainSection(states[I], data[n], sections[I]); }...);
}

template <std::size_t N, std::size_t... I>
inline auto transposedBiquads(StereoGainSectionState* states, const PairedBiquad* sections, double (*data)[2],
                              std::index_sequence<I...>)
{
    return std::make_tuple(
        [states, sections, data](int n) { stepTransposedBiquad(states[I], data[n], sections[I]); }...);
}
} // namespace pipeline

// A stereo cascade as pipeline stages, one per section, each taking data[n] through its
// section in place (stepStereoGainSection: the same operations as the one-sample step).
// A cascade run over a block as a wavefront: in iteration t section i works on sample t - i,
// taking the value section i - 1 left in the iteration before. The sections' states and the
// values between them stay in registers; each section's arithmetic is stepGainSection's
// (or stepTransposedBiquad's) in the same order. data is filtered in place.
#if defined(__SSE2__)
namespace pipeline
{
// The wavefront of N sections: step(section, input, w1, w2) does one section's arithmetic on
// one sample, updates its two state registers and returns the section's output.
template <std::size_t N, typename Section, typename Step>
__attribute__((always_inline)) inline void runWavefront(StereoGainSectionState (&states)[N],
                                                        const Section (&sections)[N], double (*data)[2], int count,
                                                        Step step)
{
    static_assert(N <= 6, "states and carried values must fit in the registers");
    __m128d w1[N];
    __m128d w2[N];
    __m128d carried[N];
    for (std::size_t i = 0; i < N; ++i)
    {
        w1[i] = _mm_loadu_pd(states[i].w1);
        w2[i] = _mm_loadu_pd(states[i].w2);
        carried[i] = _mm_setzero_pd();
    }
    const int iterations = count + static_cast<int>(N) - 1;
    for (int t = 0; t < iterations; ++t)
    {
        // From the last section down, so that each reads its input before it is replaced.
#pragma GCC unroll 8
        for (int i = static_cast<int>(N) - 1; i >= 0; --i)
        {
            const int n = t - i;
            if (static_cast<unsigned>(n) >= static_cast<unsigned>(count))
                continue;
            const std::size_t k = static_cast<std::size_t>(i);
            const __m128d v = i == 0 ? _mm_loadu_pd(data[n]) : carried[k - 1];
            const __m128d y = step(sections[k], v, w1[k], w2[k]);
            if (k == N - 1)
                _mm_storeu_pd(data[n], y);
            else
                carried[k] = y;
        }
    }
    for (std::size_t i = 0; i < N; ++i)
    {
        _mm_storeu_pd(states[i].w1, w1[i]);
        _mm_storeu_pd(states[i].w2, w2[i]);
    }
}
} // namespace pipeline
#endif

template <std::size_t N>
__attribute__((always_inline)) inline void runGainCascade(StereoGainSectionState (&states)[N],
                                                          const PairedGainCascade<N>& sections, double (*data)[2],
                                                          int count)
{
#if defined(__SSE2__)
    pipeline::runWavefront(states, sections.sections, data, count,
                           [](const PairedGainSection& c, __m128d v, __m128d& w1, __m128d& w2)
                               __attribute__((always_inline)) {
                                   const __m128d w = _mm_sub_pd(
                                       _mm_sub_pd(_mm_mul_pd(_mm_load_pd(c.g), v), _mm_mul_pd(_mm_load_pd(c.a1), w1)),
                                       _mm_mul_pd(_mm_load_pd(c.a2), w2));
                                   const __m128d y = _mm_add_pd(_mm_add_pd(w, _mm_mul_pd(_mm_load_pd(c.c1), w1)),
                                                                _mm_mul_pd(_mm_load_pd(c.c2), w2));
                                   w2 = w1;
                                   w1 = w;
                                   return y;
                               });
#else
    for (int n = 0; n < count; ++n)
        for (std::size_t i = 0; i < N; ++i)
            pipeline::stepGainSection(states[i], data[n], sections.sections[i]);
#endif
}

template <std::size_t N>
__attribute__((always_inline)) inline void runTransposedBiquads(StereoGainSectionState (&states)[N],
                                                                const PairedBiquadCascade<N>& sections,
                                                                double (*data)[2], int count)
{
#if defined(__SSE2__)
    pipeline::runWavefront(states, sections.sections, data, count,
                           [](const PairedBiquad& c, __m128d v, __m128d& w1, __m128d& w2)
                               __attribute__((always_inline)) {
                                   const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(c.b0), v), w1);
                                   w1 = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(c.b1), v), w2),
                                                   _mm_mul_pd(_mm_load_pd(c.a1), y));
                                   w2 = _mm_sub_pd(_mm_mul_pd(_mm_load_pd(c.b2), v), _mm_mul_pd(_mm_load_pd(c.a2), y));
                                   return y;
                               });
#else
    for (int n = 0; n < count; ++n)
        for (std::size_t i = 0; i < N; ++i)
            pipeline::stepTransposedBiquad(states[i], data[n], sections.sections[i]);
#endif
}

// Chains independent stereo cascades of Sections transposed biquads each, run side by side as
// one wavefront: in iteration t section i of every chain works on sample t - i. Chain c takes
// input[c][n] through sections[c][0], sections[c][1], ... into output[c][n] (which may be
// input[c] itself, but no other chain's input); its states stay in registers through the
// block. Each section's arithmetic is stepTransposedBiquad's in the same order. A cascade of
// two sections alone waits on its own recursions; two or more side by side keep the
// processor busy while they do.
template <std::size_t Chains, std::size_t Sections>
__attribute__((always_inline)) inline void
runParallelTransposedBiquads(StereoGainSectionState (&states)[Chains][Sections],
                             const PairedBiquad* const (&sections)[Chains], const double (*const (&input)[Chains])[2],
                             double (*const (&output)[Chains])[2], int count)
{
    static_assert(Chains * Sections <= 4, "states and carried values must fit in the registers");
#if defined(__SSE2__)
    __m128d w1[Chains][Sections];
    __m128d w2[Chains][Sections];
    __m128d carried[Chains][Sections];
    for (std::size_t c = 0; c < Chains; ++c)
        for (std::size_t i = 0; i < Sections; ++i)
        {
            w1[c][i] = _mm_loadu_pd(states[c][i].w1);
            w2[c][i] = _mm_loadu_pd(states[c][i].w2);
            carried[c][i] = _mm_setzero_pd();
        }
    const int iterations = count + static_cast<int>(Sections) - 1;
    for (int t = 0; t < iterations; ++t)
    {
        // From the last section down, so that each reads its input before it is replaced.
#pragma GCC unroll 8
        for (int i = static_cast<int>(Sections) - 1; i >= 0; --i)
        {
            const int n = t - i;
            if (static_cast<unsigned>(n) >= static_cast<unsigned>(count))
                continue;
            const std::size_t k = static_cast<std::size_t>(i);
#pragma GCC unroll 8
            for (std::size_t c = 0; c < Chains; ++c)
            {
                const PairedBiquad& b = sections[c][k];
                const __m128d v = k == 0 ? _mm_loadu_pd(input[c][n]) : carried[c][k - 1];
                const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(b.b0), v), w1[c][k]);
                w1[c][k] = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(b.b1), v), w2[c][k]),
                                      _mm_mul_pd(_mm_load_pd(b.a1), y));
                w2[c][k] = _mm_sub_pd(_mm_mul_pd(_mm_load_pd(b.b2), v), _mm_mul_pd(_mm_load_pd(b.a2), y));
                if (k == Sections - 1)
                    _mm_storeu_pd(output[c][n], y);
                else
                    carried[c][k] = y;
            }
        }
    }
    for (std::size_t c = 0; c < Chains; ++c)
        for (std::size_t i = 0; i < Sections; ++i)
        {
            _mm_storeu_pd(states[c][i].w1, w1[c][i]);
            _mm_storeu_pd(states[c][i].w2, w2[c][i]);
        }
#else
    for (std::size_t c = 0; c < Chains; ++c)
        for (int n = 0; n < count; ++n)
        {
            double x[2] = { input[c][n][0], input[c][n][1] };
            for (std::size_t i = 0; i < Sections; ++i)
                pipeline::stepTransposedBiquad(states[c][i], x, sections[c][i]);
            output[c][n][0] = x[0];
            output[c][n][1] = x[1];
        }
#endif
}

// The tables must outlive the pipeline run.
template <std::size_t N>
inline auto gainCascadeStages(StereoGainSectionState (&states)[N], const PairedGainCascade<N>& sections,
                              double (*data)[2])
{
    return pipeline::gainSections<N>(states, sections.sections, data, std::make_index_sequence<N>());
}

template <std::size_t N>
inline auto transposedBiquadStages(StereoGainSectionState (&states)[N], const PairedBiquadCascade<N>& sections,
                                   double (*data)[2])
{
    return pipeline::transposedBiquads<N>(states, sections.sections, data, std::make_index_sequence<N>());
}

// The same with the states held in registers (see pipeline::SectionRegisters), loaded before
// the pipeline runs and stored after.
#if defined(__SSE2__)
template <std::size_t N>
inline auto gainCascadeStages(pipeline::SectionRegisters (&registers)[N], const PairedGainCascade<N>& sections,
                              double (*data)[2])
{
    return pipeline::gainSections<N>(registers, sections.sections, data, std::make_index_sequence<N>());
}

template <std::size_t N>
inline auto transposedBiquadStages(pipeline::SectionRegisters (&registers)[N], const PairedBiquadCascade<N>& sections,
                                   double (*data)[2])
{
    return pipeline::transposedBiquads<N>(registers, sections.sections, data, std::make_index_sequence<N>());
}
#endif

// runGainCascade's arithmetic as pipeline stages, one per section, with the states held in
// registers through the block and the samples handed from section to section through memory.
// On the processor the core is tuned for, a five-section cascade runs about a seventh faster
// this way than as runGainCascade's wavefront.
template <std::size_t N>
__attribute__((always_inline)) inline void runGainCascadeStages(StereoGainSectionState (&states)[N],
                                                                const PairedGainCascade<N>& sections,
                                                                double (*data)[2], int count)
{
#if defined(__SSE2__)
    pipeline::SectionRegisters registers[N];
    pipeline::loadRegisters(states, registers);
    runPipelinedStages(count, gainCascadeStages(registers, sections, data));
    pipeline::storeRegisters(states, registers);
#else
    runPipelinedStages(count, gainCascadeStages(states, sections, data));
#endif
}

} // namespace tarsine
