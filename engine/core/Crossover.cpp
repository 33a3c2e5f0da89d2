#include "engine/core/Crossover.h"

#include "engine/core/BlockPipeline.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarsine
{

namespace
{
enum Stage
{
    stage120 = 0,
    stage880 = 1,
    stage5500 = 2
};

constexpr double fixedFrequencies[3] = { 120.0 * 1.0, 880.0 * 1.0, 5500.0 * 1.0 };
constexpr double fixedSlopes[3] = { 2.0, 2.0, 2.0 };

// Both channels in the two lanes of one vector. Each lane performs exactly the
// operations of the scalar section step in the same order (packed multiplies, adds
// and subtracts round each lane as the scalar ones do), so the bands are bit for bit
// those of the per-channel form.
#if defined(__SSE2__)
using Pair = __m128d;
inline Pair pairOf(StereoSample x) { return _mm_set_pd(x.right, x.left); }
inline StereoSample sampleOf(Pair v)
{
    double lanes[2];
    _mm_storeu_pd(lanes, v);
    return { lanes[0], lanes[1] };
}
inline Pair splat(double x) { return _mm_set1_pd(x); }
inline Pair add(Pair a, Pair b) { return _mm_add_pd(a, b); }
inline Pair sub(Pair a, Pair b) { return _mm_sub_pd(a, b); }
inline Pair mul(Pair a, Pair b) { return _mm_mul_pd(a, b); }
inline Pair load(const double (&x)[2]) { return _mm_loadu_pd(x); }
inline void store(double (&x)[2], Pair v) { _mm_storeu_pd(x, v); }
#else
struct Pair
{
    double lane[2];
};
inline Pair pairOf(StereoSample x) { return { { x.left, x.right } }; }
inline StereoSample sampleOf(Pair v) { return { v.lane[0], v.lane[1] }; }
inline Pair splat(double x) { return { { x, x } }; }
inline Pair add(Pair a, Pair b) { return { { a.lane[0] + b.lane[0], a.lane[1] + b.lane[1] } }; }
inline Pair sub(Pair a, Pair b) { return { { a.lane[0] - b.lane[0], a.lane[1] - b.lane[1] } }; }
inline Pair mul(Pair a, Pair b) { return { { a.lane[0] * b.lane[0], a.lane[1] * b.lane[1] } }; }
inline Pair load(const double (&x)[2]) { return { { x[0], x[1] } }; }
inline void store(double (&x)[2], Pair v)
{
    x[0] = v.lane[0];
    x[1] = v.lane[1];
}
#endif

Pair runCascade(const PackedSectionCascade& cascade, SectionCascadeState& state, Pair x)
{
    for (int i = 0; i < cascade.count; ++i)
    {
        const PackedSectionCascade::Section& c = cascade.sections[i];
        StereoSectionState& s = state.sections[c.state];
        const Pair y = add(mul(splat(c.b0), x), load(s.s1));
        store(s.s1, sub(add(mul(splat(c.b1), x), load(s.s2)), mul(splat(c.a1), y)));
        store(s.s2, sub(mul(splat(c.b2), x), mul(splat(c.a2), y)));
        x = y;
    }
    return x;
}

Pair allPass(const CrossoverFilter& crossover, int stage, SectionCascadeState& low, SectionCascadeState& high, Pair x)
{
    const Pair l = runCascade(crossover.packed[stage][0], low, x);
    const Pair h = runCascade(crossover.packed[stage][1], high, x);
    return add(l, mul(splat(crossover.stages[stage].polarity), h));
}

void packBranch(PackedSectionCascade& packed, const bool (&identity)[SlopeFilterDesign::numSections],
                const double (&numerators)[SlopeFilterDesign::numSections][3],
                const double (&denominators)[SlopeFilterDesign::numSections][3])
{
    packed.count = 0;
    for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
    {
        if (identity[i])
            continue;
        const auto [b0, b1, b2, a1, a2] = normaliseSection(numerators[i], denominators[i]);
        packed.sections[packed.count++] = { b0, b1, b2, a1, a2, i };
    }
}
} // namespace

void setupCrossover(CrossoverFilter& crossover)
{
    crossover.sampleRate = 48000.0;
    for (int i = 0; i < 3; ++i)
    {
        crossover.frequencies[i] = fixedFrequencies[i];
        crossover.slopes[i] = fixedSlopes[i];
    }
    crossover.redesignPending = false;

    // Designed here, for the frequencies the chain uses, so that no step ever
    // filters with placeholder sections.
    designCrossoverBands(crossover);
    prepareCrossoverDesign(crossover);
    resetCrossoverStates(crossover);
    crossover.initialised = true;
}

void setCrossoverTunables(CrossoverFilter& crossover, const double (&frequencies)[3], const double (&slopes)[3])
{
    for (int i = 0; i < 3; ++i)
    {
        if (! (frequencies[i] == crossover.frequencies[i]))
        {
            crossover.frequencies[i] = frequencies[i];
            if (crossover.initialised)
                crossover.redesignPending = true;
        }
        const double slope = slopes[i] == 0.0 ? 1.0 : slopes[i];
        if (! (slope == crossover.slopes[i]))
        {
            crossover.slopes[i] = slope;
            if (crossover.initialised)
                crossover.redesignPending = true;
        }
    }
}

CrossoverBands stepCrossover(CrossoverFilter& crossover, StereoSample x)
{
    if (crossover.redesignPending)
    {
        crossover.redesignPending = false;
        prepareCrossoverDesign(crossover);
    }

    const Pair in = pairOf(x);
    const Pair a = allPass(crossover, stage5500, crossover.ap5500Low, crossover.ap5500High,
                           runCascade(crossover.packed[stage880][0], crossover.lp880, in));
    const Pair b = allPass(crossover, stage120, crossover.ap120Low, crossover.ap120High,
                           mul(splat(crossover.stages[stage880].polarity),
                               runCascade(crossover.packed[stage880][1], crossover.hp880, in)));

    CrossoverBands bands;
    bands.low = sampleOf(runCascade(crossover.packed[stage120][0], crossover.lp120, a));
    bands.mid = sampleOf(mul(splat(crossover.stages[stage120].polarity),
                             runCascade(crossover.packed[stage120][1], crossover.hp120, a)));
    bands.pres = sampleOf(runCascade(crossover.packed[stage5500][0], crossover.lp5500, b));
    bands.high = sampleOf(mul(splat(crossover.stages[stage5500].polarity),
                              runCascade(crossover.packed[stage5500][1], crossover.hp5500, b)));
    return bands;
}

void packCrossoverSections(CrossoverFilter& crossover)
{
    for (int stage = 0; stage < 3; ++stage)
    {
        const SlopeFilterDesign& d = crossover.stages[stage];
        packBranch(crossover.packed[stage][0], crossover.identity[stage][0], d.lowNumerators, d.lowDenominators);
        packBranch(crossover.packed[stage][1], crossover.identity[stage][1], d.highNumerators, d.highDenominators);
    }
}

void setFixedCrossoverTunables(CrossoverFilter& crossover)
{
    setCrossoverTunables(crossover, fixedFrequencies, fixedSlopes);
}

namespace
{
__attribute__((always_inline)) inline void stepCrossoverBlockBody(CrossoverFilter& crossover, const StereoSample* x,
                                                                   CrossoverBands* bands, int count)
{
    if (count <= 0)
        return;
    if (crossover.redesignPending)
    {
        crossover.redesignPending = false;
        prepareCrossoverDesign(crossover);
    }

    // The pipeline below is laid out for the chain's design: two sections in every branch.
    constexpr int sectionsPerBranch = 2;
    bool laidOut = true;
    for (const auto& stage : crossover.packed)
        for (const PackedSectionCascade& branch : stage)
            laidOut = laidOut && branch.count == sectionsPerBranch;
    if (!laidOut)
    {
        for (int n = 0; n < count; ++n)
            bands[n] = stepCrossover(crossover, x[n]);
        return;
    }

    enum Branch
    {
        lp880,
        hp880,
        ap5500Low,
        ap5500High,
        ap120Low,
        ap120High,
        lp120,
        hp120,
        lp5500,
        hp5500,
        numBranches
    };
    SectionCascadeState* const states[numBranches] = { &crossover.lp880,     &crossover.hp880,     &crossover.ap5500Low,
                                                      &crossover.ap5500High, &crossover.ap120Low,  &crossover.ap120High,
                                                      &crossover.lp120,      &crossover.hp120,     &crossover.lp5500,
                                                      &crossover.hp5500 };
    const PackedSectionCascade* const packed[numBranches] = {
        &crossover.packed[stage880][0],  &crossover.packed[stage880][1],  &crossover.packed[stage5500][0],
        &crossover.packed[stage5500][1], &crossover.packed[stage120][0],  &crossover.packed[stage120][1],
        &crossover.packed[stage120][0],  &crossover.packed[stage120][1],  &crossover.packed[stage5500][0],
        &crossover.packed[stage5500][1],
    };
    PairedBiquad coefficients[numBranches][sectionsPerBranch];
    StereoSectionState* sectionStates[numBranches][sectionsPerBranch];
    for (int branch = 0; branch < numBranches; ++branch)
        for (int i = 0; i < sectionsPerBranch; ++i)
        {
            const PackedSectionCascade::Section& c = packed[branch]->sections[i];
            coefficients[branch][i] = pairedSection(Biquad { c.b0, c.b1, c.b2, c.a1, c.a2 });
            sectionStates[branch][i] = &states[branch]->sections[c.state];
        }
    const double polarity880 = crossover.stages[stage880].polarity;
    const double polarity120 = crossover.stages[stage120].polarity;
    const double polarity5500 = crossover.stages[stage5500].polarity;

    alignas(16) double signal[numBranches][64][2];

    auto section = [&](int branch, int i) {
        return [&, branch, i](int n) {
            StereoSectionState& st = *sectionStates[branch][i];
            pipeline::stepTransposedBiquad(st.s1, st.s2, signal[branch][n], coefficients[branch][i]);
        };
    };
    auto split = [&](int n) {
        signal[lp880][n][0] = signal[hp880][n][0] = x[n].left;
        signal[lp880][n][1] = signal[hp880][n][1] = x[n].right;
    };
    auto stage880Out = [&](int n) {
        for (int c = 0; c < 2; ++c)
        {
            signal[ap5500Low][n][c] = signal[ap5500High][n][c] = signal[lp880][n][c];
            signal[ap120Low][n][c] = signal[ap120High][n][c] = polarity880 * signal[hp880][n][c];
        }
    };
    auto allPassOut = [&](int n) {
        for (int c = 0; c < 2; ++c)
        {
            const double a = signal[ap5500Low][n][c] + polarity5500 * signal[ap5500High][n][c];
            const double b = signal[ap120Low][n][c] + polarity120 * signal[ap120High][n][c];
            signal[lp120][n][c] = signal[hp120][n][c] = a;
            signal[lp5500][n][c] = signal[hp5500][n][c] = b;
        }
    };
    auto output = [&](int n) {
        CrossoverBands& out = bands[n];
        out.low = { signal[lp120][n][0], signal[lp120][n][1] };
        out.mid = { polarity120 * signal[hp120][n][0], polarity120 * signal[hp120][n][1] };
        out.pres = { signal[lp5500][n][0], signal[lp5500][n][1] };
        out.high = { polarity5500 * signal[hp5500][n][0], polarity5500 * signal[hp5500][n][1] };
    };

    // Three pipelines, one per stage of the split, so that fewer of a block's iterations are
    // spent filling and draining.
    runPipelined(count, split, section(lp880, 0), section(hp880, 0), section(lp880, 1), section(hp880, 1), stage880Out);
    runPipelined(count, section(ap5500Low, 0), section(ap5500High, 0), section(ap120Low, 0), section(ap120High, 0),
                 section(ap5500Low, 1), section(ap5500High, 1), section(ap120Low, 1), section(ap120High, 1),
                 allPassOut);
    runPipelined(count, section(lp120, 0), section(hp120, 0), section(lp5500, 0), section(hp5500, 0), section(lp120, 1),
                 section(hp120, 1), section(lp5500, 1), section(hp5500, 1), output);
}
} // namespace

void stepCrossoverBlock(CrossoverFilter& crossover, const StereoSample* x, CrossoverBands* bands, int count)
{
    runForThisProcessor([&] { stepCrossoverBlockBody(crossover, x, bands, count); });
}

} // namespace tarsine
