/*
 * Splits a stereo signal into a low and a high branch of one slope-filter design, divides the low
 * branch by a slowly followed ratio that rises while the low branch's level outruns the high
 * one's, and sums the two at half gain. For a codec value that truncates to 1 the sum then goes
 * through two peaking cuts, and a 1.1 gain follows either way. stepBassDivider and
 * stepAacEqualiser do this one sample at a time. stepBassDividerAacBlock runs the same chain over
 * a block, holding filter and follower states in locals and skewing its stages through
 * runPipelined. Both paths read and write the same SlopeFilter, follower and equaliser states, and
 * setupSlopeFilter designs the sections the steps read, so it runs first.
 */
#include "engine/core/BassDividerAacEqualiser.h"

#include "engine/core/BlockPipeline.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
// Passed to setTunables at setup and on every step; because they never change, setTunables finds
// no change after setup and the sections are never redesigned.
constexpr double dividerFrequency = 100.0;
constexpr double dividerSlope = 2.0;

// With the follower step w = b·in + p·w1, y = w + w1, a steady input x settles at y = 2b·x / (1 -
// p); for both pairs 2b equals 1 - p, so each follower settles at its input.
constexpr OnePole lowPass033 { 2.1597983013842977e-05, 0.9999568040339722 };
constexpr OnePole lowPass2 { 0.00013088256215979698, 0.9997382348756805 };

// The comparison is exact: a section whose coefficients are off by rounding still runs.
bool isIdentity(const double (&b)[3], const double (&a)[3])
{
    return b[0] == 1.0 && b[1] == 0.0 && b[2] == 0.0 && a[0] == 1.0 && a[1] == 0.0 && a[2] == 0.0;
}

// The identity marks are rebuilt with every design; runBranch and the block path skip the sections
// they mark.
void designSections(SlopeFilter& filter)
{
    designSlopeFilter(filter.design, filter.designFrequency, filter.order, filter.sampleRate);
    for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
    {
        filter.identity[0][i] = isIdentity(filter.design.lowNumerators[i], filter.design.lowDenominators[i]);
        filter.identity[1][i] = isIdentity(filter.design.highNumerators[i], filter.design.highDenominators[i]);
    }
}

void setTunables(SlopeFilter& filter, double frequency, double slope)
{
    // A slope of 0 is treated as 1.
    if (slope == 0.0)
        slope = 1.0;
    if (frequency != filter.frequency || slope != filter.slope)
    {
        filter.frequency = frequency;
        filter.slope = slope;
        const double nyquist = filter.sampleRate / 2.0;
        // Example at 48 kHz, where the Nyquist frequency is 24000 Hz: 30000 Hz gives a
        // designFrequency of 23999, 0 Hz gives 1, and 100 Hz passes unchanged.
        filter.designFrequency = frequency >= nyquist ? nyquist - 1.0 : (frequency == 0.0 ? 1.0 : frequency);
        filter.order = slope;
        // Before initialisation a change only stores the values, because setup designs the
        // sections itself right after.
        if (filter.initialised)
            filter.tunablesChanged = true;
    }
}

// An identity section passes its input unchanged and keeps zero states, so it is skipped.
StereoSample runBranch(SlopeFilter& filter, bool high, StereoSample x)
{
    const auto& numerators = high ? filter.design.highNumerators : filter.design.lowNumerators;
    const auto& denominators = high ? filter.design.highDenominators : filter.design.lowDenominators;
    SectionCascadeState& states = high ? filter.high : filter.low;
    // Sections run in design order, each taking the output of the one before.
    for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
        if (!filter.identity[high ? 1 : 0][i])
            x = stepBiquadSection(numerators[i], denominators[i], x, states.sections[i]);
    return x;
}
} // namespace

void setupSlopeFilter(SlopeFilter& filter)
{
    filter.sampleRate = 48000.0;
    // The first setTunables sees 100 Hz against the zero defaults, but with initialised still
    // false it does not flag a redesign; the design is made directly below and both branches start
    // from cleared states.
    filter.initialised = false;
    setTunables(filter, dividerFrequency, dividerSlope);
    filter.initialised = true;
    filter.tunablesChanged = false;
    designSections(filter);
    filter.low = SectionCascadeState {};
    filter.high = SectionCascadeState {};
}

void setupAacEqualiser(AacEqualiserState& state)
{
    // Both steps pass these same three values again on every sample.
    setupParametricEq(state.lowCut, 250.0, -1.0, 100.0);
    setupParametricEq(state.presenceCut, 4500.0, -1.0, 2000.0);
}

void stepBassDivider(BassDividerState& state, double& left, double& right)
{
    SlopeFilter& filter = state.slopeFilter;
    // Checked on every sample; after setup no change is found.
    setTunables(filter, dividerFrequency, dividerSlope);
    if (filter.tunablesChanged)
    {
        filter.tunablesChanged = false;
        designSections(filter);
    }

    // Both branches filter the same input pair with their own states, and the high branch is
    // scaled by the design's polarity before the sum.
    const StereoSample lo = runBranch(filter, false, { left, right });
    const StereoSample hiRaw = runBranch(filter, true, { left, right });
    const double polarity = filter.design.polarity;

    const double lows[2] = { lo.left, lo.right };
    const double highs[2] = { polarity * hiRaw.left, polarity * hiRaw.right };
    double out[2];
    for (int c = 0; c < 2; ++c)
    {
        // The floors keep the followers' inputs above zero: the low level never drops below 1e-5,
        // and once the high followers settle at 0.1 or more, a low level under that raises no
        // excess.
        const double v = std::max(std::fabs(lows[c]), 1e-5);
        // std::max evaluates both arguments, so the follower advances on every sample even when
        // 0.7·v wins; 0.7·v lets a sudden rise in the low branch count at once while the slow
        // follower catches up.
        const double lowLevel = std::max(0.7 * v, stepOnePoleLowPass(state.lowLevelLowPass[c], v, lowPass033));
        const double u = std::max(std::fabs(highs[c]), 0.1);
        // The high level is the larger of the slow and the fast follower, so it rises with
        // whichever reacts first.
        const double highLevel = std::max(stepOnePoleLowPass(state.highLevelLowPass[c], u, lowPass033),
                                          stepOnePoleLowPass(state.highLevelFastLowPass[c], u, lowPass2));
        const double excess = std::max(lowLevel - highLevel, 0.0);
        const double ratio = stepOnePoleLowPass(state.ratioLowPass[c], 1.0 + excess, lowPass033);
        // Example: with the low branch holding at magnitude 0.5 and the high branch under 0.1,
        // lowLevel settles at 0.5, highLevel at 0.1, excess at 0.4 and ratio toward 1.4, so the
        // low branch enters the sum as 0.5 × 0.5 / 1.4 ≈ 0.18; with no excess the ratio settles at
        // 1 and the output is the plain half sum.
        out[c] = 0.5 * (lows[c] / ratio + highs[c]);
    }
    left = out[0];
    right = out[1];
}

void stepAacEqualiser(AacEqualiserState& state, double codec, double& left, double& right)
{
    double l = left;
    double r = right;
    stepParametricEq(state.lowCut, l, r, 250.0, -1.0, 100.0);
    stepParametricEq(state.presenceCut, l, r, 4500.0, -1.0, 2000.0);
    // Both cuts always run, so their states keep following the signal whatever the codec; only a
    // codec from 1.0 to just under 2.0 takes their result, so 1.7 does while 0.9 and 2.0 do not.
    if (std::trunc(codec) == 1.0)
    {
        left = l;
        right = r;
    }
    left *= 1.1;
    right *= 1.1;
}

namespace
{
__attribute__((always_inline)) inline void stepBassDividerAacBlockBody(BassDividerState& divider,
                                                                        AacEqualiserState& equaliser, double codec,
                                                                        double (*x)[2], int count)
{
    // An empty block returns before the design check or any state is touched.
    if (count <= 0)
        return;

    // The tunables never change between the steps of a block, so whatever the first step
    // would redesign is done once here.
    SlopeFilter& filter = divider.slopeFilter;
    setTunables(filter, dividerFrequency, dividerSlope);
    if (filter.tunablesChanged)
    {
        filter.tunablesChanged = false;
        designSections(filter);
    }
    // Only non-identity sections are packed, with normaliseSection's coefficients; each keeps its
    // design index i, so the block reads and writes the same state slot that runBranch uses for
    // that section.
    PackedSectionCascade branch[2];
    for (int high = 0; high < 2; ++high)
    {
        const auto& numerators = high ? filter.design.highNumerators : filter.design.lowNumerators;
        const auto& denominators = high ? filter.design.highDenominators : filter.design.lowDenominators;
        branch[high].count = 0;
        for (int i = 0; i < SlopeFilterDesign::numSections; ++i)
            if (!filter.identity[high][i])
            {
                const auto [b0, b1, b2, a1, a2] = normaliseSection(numerators[i], denominators[i]);
                branch[high].sections[branch[high].count++] = { b0, b1, b2, a1, a2, i };
            }
    }
    const double polarity = filter.design.polarity;

    // Likewise the equaliser's tunables: checked on every step, redesigned on the first.
    updateParametricEqTunables(equaliser.lowCut, 250.0, -1.0, 100.0);
    updateParametricEqTunables(equaliser.presenceCut, 4500.0, -1.0, 2000.0);
    // Both channels' registers side by side: each lane performs stepTransposedBiquad's operations.
    auto pairOf = [](const SectionState (&states)[2]) {
        // SectionState keeps each channel's two registers apart; here they go lane by lane, left
        // in lane 0 and right in lane 1, and go back the same way at the end.
        return StereoGainSectionState { { states[0].w1, states[1].w1 }, { states[0].w2, states[1].w2 } };
    };
    pipeline::SectionRegisters lowCut = pipeline::registersOf(pairOf(equaliser.lowCut.states));
    pipeline::SectionRegisters presenceCut = pipeline::registersOf(pairOf(equaliser.presenceCut.states));
    const PairedBiquad lowCutCoefficients = pairedSection(equaliser.lowCut.coefficients);
    const PairedBiquad presenceCutCoefficients = pairedSection(equaliser.presenceCut.coefficients);

    // Scratch for one block: count may be at most 64, the length of these buffers.
    alignas(16) double lows[64][2];
    alignas(16) double highs[64][2];
    alignas(16) double equalised[64][2];
    // Truncated as in stepAacEqualiser, so the same codec values select the equalised output.
    const bool aac = std::trunc(codec) == 1.0;

    // Used only by the general path: it seeds both branches with the input sample, which the
    // branch stages then filter in place.
    auto split = [&](int n) {
        for (int c = 0; c < 2; ++c)
            lows[n][c] = highs[n][c] = x[n][c];
    };
    // paired[high][i] holds the lane-doubled coefficients of branch[high].sections[i], in packed
    // order.
    PairedBiquad paired[2][SlopeFilterDesign::numSections];
    for (int high = 0; high < 2; ++high)
        for (int i = 0; i < branch[high].count; ++i)
        {
            const PackedSectionCascade::Section& c = branch[high].sections[i];
            paired[high][i] = pairedSection(Biquad { c.b0, c.b1, c.b2, c.a1, c.a2 });
        }

    // Section i of a branch, in place, both channels with stepBiquadSection's operations.
    auto branchSection = [&](int high, int i) {
        return [&, high, i](int n) {
            const PackedSectionCascade& packed = branch[high];
            // Stages past the branch's section count do nothing, so the general pipeline can
            // always list four per branch however many sections the design kept.
            if (i >= packed.count)
                return;
            // The state is found by the section's design index, not by its packed position.
            StereoSectionState& st = (high ? filter.high : filter.low).sections[packed.sections[i].state];
            pipeline::stepTransposedBiquad(st.s1, st.s2, high ? highs[n] : lows[n], paired[high][i]);
        };
    };
#if defined(__SSE2__)
    // Both channels in one vector, the four followers' states in registers through the block.
    // std::max(a, b) is maxpd(b, a): a where a < b fails, NaN included.
    __m128d lowLevelState = _mm_loadu_pd(divider.lowLevelLowPass);
    __m128d highLevelState = _mm_loadu_pd(divider.highLevelLowPass);
    __m128d highLevelFastState = _mm_loadu_pd(divider.highLevelFastLowPass);
    __m128d ratioState = _mm_loadu_pd(divider.ratioLowPass);
    // The same one-pole form as the note at lowPass033, with w kept as the next state.
    auto onePole = [](__m128d& w1, __m128d in, const OnePole& c) __attribute__((always_inline)) {
        const __m128d w = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(c.b), in), _mm_mul_pd(_mm_set1_pd(c.p), w1));
        const __m128d y = _mm_add_pd(w, w1);
        w1 = w;
        return y;
    };
    auto divide = [&](int n) {
        // Every bit but the sign: ANDing with it clears the sign, giving each lane's fabs.
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
        const __m128d low = _mm_load_pd(lows[n]);
        const __m128d high = _mm_mul_pd(_mm_set1_pd(polarity), _mm_load_pd(highs[n]));
        const __m128d v = _mm_max_pd(_mm_set1_pd(1e-5), _mm_and_pd(low, magnitude));
        const __m128d lowLevel = _mm_max_pd(onePole(lowLevelState, v, lowPass033), _mm_mul_pd(_mm_set1_pd(0.7), v));
        const __m128d u = _mm_max_pd(_mm_set1_pd(0.1), _mm_and_pd(high, magnitude));
        const __m128d slowHigh = onePole(highLevelState, u, lowPass033);
        const __m128d highLevel = _mm_max_pd(onePole(highLevelFastState, u, lowPass2), slowHigh);
        const __m128d excess = _mm_max_pd(_mm_setzero_pd(), _mm_sub_pd(lowLevel, highLevel));
        const __m128d ratio = onePole(ratioState, _mm_add_pd(_mm_set1_pd(1.0), excess), lowPass033);
        const __m128d out = _mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(_mm_div_pd(low, ratio), high));
        // The divided sample goes to x, the output when the codec is not AAC, and to equalised,
        // which the two cut stages then filter in place.
        _mm_storeu_pd(x[n], out);
        _mm_store_pd(equalised[n], out);
    };
#else
    // Without SSE the followers update divider's arrays directly, so nothing is stored after the
    // block.
    auto divide = [&](int n) {
        for (int c = 0; c < 2; ++c)
        {
            const double low = lows[n][c];
            const double high = polarity * highs[n][c];
            const double v = std::max(std::fabs(low), 1e-5);
            const double lowLevel = std::max(0.7 * v, stepOnePoleLowPass(divider.lowLevelLowPass[c], v, lowPass033));
            const double u = std::max(std::fabs(high), 0.1);
            const double highLevel = std::max(stepOnePoleLowPass(divider.highLevelLowPass[c], u, lowPass033),
                                              stepOnePoleLowPass(divider.highLevelFastLowPass[c], u, lowPass2));
            const double excess = std::max(lowLevel - highLevel, 0.0);
            const double ratio = stepOnePoleLowPass(divider.ratioLowPass[c], 1.0 + excess, lowPass033);
            x[n][c] = equalised[n][c] = 0.5 * (low / ratio + high);
        }
    };
#endif
    // Because runPipelined hands each sample to divide, the low cut, the presence cut and output
    // in that order, each cut reads the value that the stage before it left in equalised[n].
    auto equalise = [&](int n) { pipeline::stepTransposedBiquad(lowCut, equalised[n], lowCutCoefficients); };
    auto equalisePresence = [&](int n) {
        pipeline::stepTransposedBiquad(presenceCut, equalised[n], presenceCutCoefficients);
    };
    // As in stepAacEqualiser: the cut result for AAC, otherwise the divided sample, raised by 1.1
    // either way.
    auto output = [&](int n) {
        const double(&chosen)[2] = aac ? equalised[n] : x[n];
        const double l = chosen[0];
        const double r = chosen[1];
        x[n][0] = l * 1.1;
        x[n][1] = r * 1.1;
    };

    // runParallelTransposedBiquads holds at most four sections in registers, which is exactly two
    // chains of two.
    if (branch[0].count == 2 && branch[1].count == 2)
    {
        // The divider's design: two sections a branch. Both branches run side by side as one
        // wavefront with their states in registers, then the rest as a pipeline.
        StereoGainSectionState st[2][2];
        for (int high = 0; high < 2; ++high)
            for (int i = 0; i < 2; ++i)
            {
                // States are copied by design index into the lane form and written back the same
                // way after the run.
                const StereoSectionState& f = (high ? filter.high : filter.low).sections[branch[high].sections[i].state];
                st[high][i] = StereoGainSectionState { { f.s1[0], f.s1[1] }, { f.s2[0], f.s2[1] } };
            }
        const PairedBiquad* const sections[2] = { paired[0], paired[1] };
        // Both chains read the unchanged input x and write to lows and highs, so x is only
        // overwritten later, by divide.
        const double (*const inputs[2])[2] = { x, x };
        double (*const outputs[2])[2] = { lows, highs };
        // All branch filtering for the block is finished here; the pipeline below reads only lows
        // and highs.
        runParallelTransposedBiquads(st, sections, inputs, outputs, count);
        for (int high = 0; high < 2; ++high)
            for (int i = 0; i < 2; ++i)
            {
                StereoSectionState& f = (high ? filter.high : filter.low).sections[branch[high].sections[i].state];
                for (int c = 0; c < 2; ++c)
                {
                    f.s1[c] = st[high][i].w1[c];
                    f.s2[c] = st[high][i].w2[c];
                }
            }
        runPipelined(count, divide, equalise, equalisePresence, output);
    }
    else
        runPipelined(count, split, branchSection(0, 0), branchSection(0, 1), branchSection(0, 2),
                     branchSection(0, 3), branchSection(1, 0), branchSection(1, 1), branchSection(1, 2),
                     branchSection(1, 3), divide, equalise, equalisePresence, output);

#if defined(__SSE2__)
    // The followers go back to divider so that the next block, or stepBassDivider, continues from
    // them.
    _mm_storeu_pd(divider.lowLevelLowPass, lowLevelState);
    _mm_storeu_pd(divider.highLevelLowPass, highLevelState);
    _mm_storeu_pd(divider.highLevelFastLowPass, highLevelFastState);
    _mm_storeu_pd(divider.ratioLowPass, ratioState);
#endif
    StereoGainSectionState lowCutStates;
    StereoGainSectionState presenceCutStates;
    pipeline::storeRegisters(lowCutStates, lowCut);
    pipeline::storeRegisters(presenceCutStates, presenceCut);
    // The cut registers go back into per-channel SectionState, left from lane 0 and right from
    // lane 1.
    for (int c = 0; c < 2; ++c)
    {
        equaliser.lowCut.states[c] = SectionState { lowCutStates.w1[c], lowCutStates.w2[c] };
        equaliser.presenceCut.states[c] = SectionState { presenceCutStates.w1[c], presenceCutStates.w2[c] };
    }
}
} // namespace

void stepBassDividerAacBlock(BassDividerState& divider, AacEqualiserState& equaliser, double codec, double (*x)[2],
                             int count)
{
    // runForThisProcessor builds the body for AVX where the processor has it and for the baseline
    // set otherwise, with the same arithmetic either way.
    runForThisProcessor([&] { stepBassDividerAacBlockBody(divider, equaliser, codec, x, count); });
}

} // namespace tarsine
