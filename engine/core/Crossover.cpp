/*
 * Splits a stereo signal into four bands at three stage frequencies and returns one CrossoverBands
 * per sample. Each sample first goes through the 880 Hz stage's low and high branches. The low
 * branch passes through the 5500 Hz stage's all-pass and is then split at 120 Hz into low and mid.
 * The high branch passes through the 120 Hz all-pass and is then split at 5500 Hz into pres and
 * high. Changed tunables only raise redesignPending, and the next step or block redesigns before
 * filtering. The block form runs whole branches side by side when every branch has two packed
 * sections, and otherwise steps each sample.
 */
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
// Indexes stages, packed and identity, and the positions of fixedFrequencies and fixedSlopes.
enum Stage
{
    stage120 = 0,
    stage880 = 1,
    stage5500 = 2
};

// Frequencies in Hz in Stage order, so index 1 is the 880 Hz stage that makes the first split.
constexpr double fixedFrequencies[3] = { 120.0 * 1.0, 880.0 * 1.0, 5500.0 * 1.0 };
constexpr double fixedSlopes[3] = { 2.0, 2.0, 2.0 };

// Both channels in the two lanes of one vector. Each lane performs exactly the
// operations of the scalar section step in the same order (packed multiplies, adds
// and subtracts round each lane as the scalar ones do), so the bands are bit for bit
// those of the per-channel form.
#if defined(__SSE2__)
using Pair = __m128d;
// _mm_set_pd takes the high lane first, so left lands in lane 0. This matches the fallback Pair,
// and sampleOf reads lane 0 back as left.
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

// Runs each packed section in order in transposed direct form II, and each section's output feeds
// the next. State is found through c.state, so skipped identity sections keep their states. With
// count 0, x comes back unchanged.
Pair runCascade(const PackedSectionCascade& cascade, SectionCascadeState& state, Pair x)
{
    for (int i = 0; i < cascade.count; ++i)
    {
        const PackedSectionCascade::Section& c = cascade.sections[i];
        StereoSectionState& s = state.sections[c.state];
        // The operations and their order match stepBiquadSection, which keeps this path equal to
        // the per-channel section step.
        const Pair y = add(mul(splat(c.b0), x), load(s.s1));
        store(s.s1, sub(add(mul(splat(c.b1), x), load(s.s2)), mul(splat(c.a1), y)));
        store(s.s2, sub(mul(splat(c.b2), x), mul(splat(c.a2), y)));
        x = y;
    }
    return x;
}

// Sums one stage's low branch with its polarity-scaled high branch to get that stage's all-pass
// response. It uses its own state pair, so it never disturbs the band filters that share these
// coefficients.
Pair allPass(const CrossoverFilter& crossover, int stage, SectionCascadeState& low, SectionCascadeState& high, Pair x)
{
    const Pair l = runCascade(crossover.packed[stage][0], low, x);
    const Pair h = runCascade(crossover.packed[stage][1], high, x);
    return add(l, mul(splat(crossover.stages[stage].polarity), h));
}

// Keeps only non-identity sections and records each one's original index. For example, identity
// {false, true, false, true} gives count 2, with states 0 and 2.
void packBranch(PackedSectionCascade& packed, const bool (&identity)[SlopeFilterDesign::numSections],
                const double (&numerators)[SlopeFilterDesign::numSections][3],
                const double (&denominators)[SlopeFilterDesign::numSections][3])
{
    // Reset first so a redesign with fewer active sections leaves no stale ones counted.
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

// Overwrites any earlier tunables with the fixed ones. It designs, prepares and clears states
// before setting initialised, so the pending flag is cleared here rather than left for the first
// step.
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

// Uses negated equality, so a NaN frequency or slope always counts as a change. Before setup,
// values are only stored and no redesign is marked.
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
        // A slope of 0 is replaced by 1 before it is compared and stored.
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
    // Clears the flag, then redesigns lazily, so several tunable changes between steps cost one
    // redesign.
    if (crossover.redesignPending)
    {
        crossover.redesignPending = false;
        prepareCrossoverDesign(crossover);
    }

    const Pair in = pairOf(x);
    // The 880 Hz low branch gets the 5500 Hz stage's phase, and the polarity-scaled high branch
    // gets the 120 Hz stage's phase. Each path then carries the phase of the split it does not
    // pass through.
    const Pair a = allPass(crossover, stage5500, crossover.ap5500Low, crossover.ap5500High,
                           runCascade(crossover.packed[stage880][0], crossover.lp880, in));
    const Pair b = allPass(crossover, stage120, crossover.ap120Low, crossover.ap120High,
                           mul(splat(crossover.stages[stage880].polarity),
                               runCascade(crossover.packed[stage880][1], crossover.hp880, in)));

    CrossoverBands bands;
    bands.low = sampleOf(runCascade(crossover.packed[stage120][0], crossover.lp120, a));
    // High branches are scaled by their stage polarity, as they are inside the all-pass sums.
    bands.mid = sampleOf(mul(splat(crossover.stages[stage120].polarity),
                             runCascade(crossover.packed[stage120][1], crossover.hp120, a)));
    bands.pres = sampleOf(runCascade(crossover.packed[stage5500][0], crossover.lp5500, b));
    bands.high = sampleOf(mul(splat(crossover.stages[stage5500].polarity),
                              runCascade(crossover.packed[stage5500][1], crossover.hp5500, b)));
    return bands;
}

// Builds both branches of all three stages from the design's numerators, denominators and identity
// flags.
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
    // Returns before consuming redesignPending, so an empty block leaves a pending redesign for
    // the next call.
    if (count <= 0)
        return;
    if (crossover.redesignPending)
    {
        crossover.redesignPending = false;
        prepareCrossoverDesign(crossover);
    }

    // The pipeline below is laid out for the chain's design: two sections in every branch.
    constexpr int sectionsPerBranch = 2;
    // Every one of the six packed branches must hold exactly two sections. Any other count takes
    // the per-sample path below.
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

    // Each stage's two branches (or two all-pass halves) run side by side in one wavefront,
    // with their states in registers through the block.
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
    // The all-pass entries reuse their stage's packed coefficients but point at separate states.
    // For example, ap5500Low uses stage5500 low coefficients with crossover.ap5500Low.
    const PackedSectionCascade* const packed[numBranches] = {
        &crossover.packed[stage880][0],  &crossover.packed[stage880][1],  &crossover.packed[stage5500][0],
        &crossover.packed[stage5500][1], &crossover.packed[stage120][0],  &crossover.packed[stage120][1],
        &crossover.packed[stage120][0],  &crossover.packed[stage120][1],  &crossover.packed[stage5500][0],
        &crossover.packed[stage5500][1],
    };
    // Coefficients are converted to paired form once per block, after any redesign above.
    PairedBiquad coefficients[numBranches][sectionsPerBranch];
    for (int branch = 0; branch < numBranches; ++branch)
        for (int i = 0; i < sectionsPerBranch; ++i)
        {
            const PackedSectionCascade::Section& c = packed[branch]->sections[i];
            coefficients[branch][i] = pairedSection(Biquad { c.b0, c.b1, c.b2, c.a1, c.a2 });
        }
    const double polarity880 = crossover.stages[stage880].polarity;
    const double polarity120 = crossover.stages[stage120].polarity;
    const double polarity5500 = crossover.stages[stage5500].polarity;

    // The buffers are fixed at 64 frames, so count must not exceed 64.
    alignas(16) double signal[numBranches][64][2]; // each branch's output
    alignas(16) double in[64][2];
    alignas(16) double a[64][2]; // the 880 Hz low branch, phase-compensated at 5500 Hz
    alignas(16) double b[64][2]; // the 880 Hz high branch, phase-compensated at 120 Hz

    // Two branches from one input, their states copied into and out of the wavefront's form.
    auto branchPair = [&](Branch first, const double (*input)[2]) {
        const Branch second = static_cast<Branch>(first + 1);
        StereoGainSectionState st[2][sectionsPerBranch];
        for (int i = 0; i < sectionsPerBranch; ++i)
        {
            const StereoSectionState& s0 = states[first]->sections[packed[first]->sections[i].state];
            const StereoSectionState& s1 = states[second]->sections[packed[second]->sections[i].state];
            st[0][i] = StereoGainSectionState { { s0.s1[0], s0.s1[1] }, { s0.s2[0], s0.s2[1] } };
            st[1][i] = StereoGainSectionState { { s1.s1[0], s1.s1[1] }, { s1.s2[0], s1.s2[1] } };
        }
        const PairedBiquad* const sections[2] = { coefficients[first], coefficients[second] };
        const double (*const inputs[2])[2] = { input, input };
        double (*const outputs[2])[2] = { signal[first], signal[second] };
        runParallelTransposedBiquads(st, sections, inputs, outputs, count);
        for (int i = 0; i < sectionsPerBranch; ++i)
        {
            StereoSectionState& s0 = states[first]->sections[packed[first]->sections[i].state];
            StereoSectionState& s1 = states[second]->sections[packed[second]->sections[i].state];
            for (int c = 0; c < 2; ++c)
            {
                s0.s1[c] = st[0][i].w1[c];
                s0.s2[c] = st[0][i].w2[c];
                s1.s1[c] = st[1][i].w1[c];
                s1.s2[c] = st[1][i].w2[c];
            }
        }
    };

    for (int n = 0; n < count; ++n)
    {
        in[n][0] = x[n].left;
        in[n][1] = x[n].right;
    }
    branchPair(lp880, in);
    // The polarity is applied before the 120 Hz all-pass, matching the scaled input of b in
    // stepCrossover.
    for (int n = 0; n < count; ++n)
        for (int c = 0; c < 2; ++c)
            signal[hp880][n][c] = polarity880 * signal[hp880][n][c];
    branchPair(ap5500Low, signal[lp880]);
    branchPair(ap120Low, signal[hp880]);
    // Both all-pass halves must be complete for the whole block before a and b can feed the final
    // splits.
    for (int n = 0; n < count; ++n)
        for (int c = 0; c < 2; ++c)
        {
            a[n][c] = signal[ap5500Low][n][c] + polarity5500 * signal[ap5500High][n][c];
            b[n][c] = signal[ap120Low][n][c] + polarity120 * signal[ap120High][n][c];
        }
    branchPair(lp120, a);
    branchPair(lp5500, b);
    for (int n = 0; n < count; ++n)
    {
        // Only the high member of each final pair is polarity-scaled, as in stepCrossover.
        CrossoverBands& out = bands[n];
        out.low = { signal[lp120][n][0], signal[lp120][n][1] };
        out.mid = { polarity120 * signal[hp120][n][0], polarity120 * signal[hp120][n][1] };
        out.pres = { signal[lp5500][n][0], signal[lp5500][n][1] };
        out.high = { polarity5500 * signal[hp5500][n][0], polarity5500 * signal[hp5500][n][1] };
    }
}
} // namespace

// The always_inline body runs inside the callable handed to runForThisProcessor.
void stepCrossoverBlock(CrossoverFilter& crossover, const StereoSample* x, CrossoverBands* bands, int count)
{
    runForThisProcessor([&] { stepCrossoverBlockBody(crossover, x, bands, count); });
}

} // namespace tarsine
