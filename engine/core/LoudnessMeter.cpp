/*
 * Runs a stereo pair through two K-weighting biquads and feeds the per-channel energies into two
 * block stages, momentary and short-term. Each stage keeps windowCount overlapping window sums,
 * and every sample's energy is added to all of them. At each sub-block boundary the oldest
 * window's weighted sum becomes the value in dB (less 0.691), and that window is cleared.
 * stepLoudnessMeter handles one sample; the block form handles up to 64 and defers accumulation to
 * sub-block boundaries while adding in the same order. setupLoudnessMeter must run before either.
 */
#include "engine/core/LoudnessMeter.h"

#include "engine/core/BlockPipeline.h"
#include "engine/core/KWeighting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarsine
{

namespace
{
// Clears all sums and counters. The value starts at -infinity, so readings stay there until
// windowCount sub-blocks have completed.
void resetStage(LoudnessBlockStage& stage, double subBlockLength, double normaliser, double windowCount)
{
    stage = {};
    stage.subBlockLength = subBlockLength;
    stage.normaliser = normaliser;
    stage.windowCount = windowCount;
    stage.nextWindow = 1.0;
    stage.value = -std::numeric_limits<double>::infinity();
}

// A sub-block completes: its oldest window's sum becomes the value (once every window has
// filled) and that window starts again.
void completeSubBlock(LoudnessBlockStage& stage, const double (&weights)[2])
{
    stage.samplesInSubBlock = 0.0;
    stage.completedSubBlocks += 1.0;
    // nextWindow counts from 1, so subtracting 1 gives the array index. Windows are reused in
    // turn: with windowCount 4 the indices go 0, 1, 2, 3, 0, and so on.
    const int next = static_cast<int>(stage.nextWindow) - 1;
    // Before windowCount sub-blocks have passed, the oldest window has not yet spanned a full
    // window, so the previous value is kept.
    if (stage.completedSubBlocks >= stage.windowCount)
        stage.value = 10.0 * std::log10(weights[0] * stage.accumulators[0][next]
                                        + weights[1] * stage.accumulators[1][next]) - 0.691;
    stage.accumulators[0][next] = 0.0;
    stage.accumulators[1][next] = 0.0;
    stage.nextWindow = stage.nextWindow >= stage.windowCount ? 1.0 : stage.nextWindow + 1.0;
}

void stepStage(LoudnessBlockStage& stage, const double (&weights)[2], double kl, double kr)
{
    // Dividing by the normaliser turns each window's total into a mean square over the window
    // length.
    const double el = kl * kl / stage.normaliser;
    const double er = kr * kr / stage.normaliser;
    // Every window is open at all times; they differ only in when they were last cleared.
    const int windows = static_cast<int>(stage.windowCount);
    for (int w = 0; w < windows; ++w)
    {
        stage.accumulators[0][w] += el;
        stage.accumulators[1][w] += er;
    }

    stage.samplesInSubBlock += 1.0;
    if (stage.samplesInSubBlock < stage.subBlockLength)
        return;
    completeSubBlock(stage, weights);
}

#if defined(__SSE2__)
// Adds the energies of samples first..last to the windows w..w+G-1, each window's channels
// sharing a vector kept in a register over the samples.
template <int G>
void accumulateGroup(LoudnessBlockStage& stage, const double (*energy)[2], int first, int last, int w)
{
    __m128d sums[static_cast<std::size_t>(G)];
    for (int j = 0; j < G; ++j)
        sums[j] = _mm_set_pd(stage.accumulators[1][w + j], stage.accumulators[0][w + j]);
    // Each sample's pair is added to every window in sample order, which is the same sequence of
    // additions stepStage makes.
    for (int n = first; n <= last; ++n)
    {
        const __m128d e = _mm_loadu_pd(energy[n]);
        for (int j = 0; j < G; ++j)
            sums[j] = _mm_add_pd(sums[j], e);
    }
    for (int j = 0; j < G; ++j)
    {
        stage.accumulators[0][w + j] = _mm_cvtsd_f64(sums[j]);
        stage.accumulators[1][w + j] = _mm_cvtsd_f64(_mm_unpackhi_pd(sums[j], sums[j]));
    }
}
#endif

// Adds the energies of samples first..last to every open window, each window's sums in
// sample order as stepStage adds them; several windows at a time, so that their sums
// advance side by side.
void accumulate(LoudnessBlockStage& stage, const double (*energy)[2], int first, int last)
{
    const int windows = static_cast<int>(stage.windowCount);
    int w = 0;
#if defined(__SSE2__)
    // Windows are taken in groups of 8, then 4, then one at a time. Each window's additions keep
    // stepStage's order, so the sums match it.
    for (; w + 8 <= windows; w += 8)
        accumulateGroup<8>(stage, energy, first, last, w);
    for (; w + 4 <= windows; w += 4)
        accumulateGroup<4>(stage, energy, first, last, w);
#endif
    for (; w < windows; ++w)
    {
        double left = stage.accumulators[0][w];
        double right = stage.accumulators[1][w];
        for (int n = first; n <= last; ++n)
        {
            left += energy[n][0];
            right += energy[n][1];
        }
        stage.accumulators[0][w] = left;
        stage.accumulators[1][w] = right;
    }
}

// stepStage on each of count samples' K-weighted pairs; values[n] is the stage's value after
// sample n.
void stepStageBlock(LoudnessBlockStage& stage, const double (&weights)[2], const double (*k)[2], double* values,
                    int count)
{
    // The buffer holds 64 samples, so count must not exceed 64.
    alignas(16) double energy[64][2];
    for (int n = 0; n < count; ++n)
        for (int c = 0; c < 2; ++c)
            energy[n][c] = k[n][c] * k[n][c] / stage.normaliser;

    int first = 0;
    for (int n = 0; n < count; ++n)
    {
        stage.samplesInSubBlock += 1.0;
        if (stage.samplesInSubBlock < stage.subBlockLength)
        {
            values[n] = stage.value;
            continue;
        }
        // Energies since the last boundary, sample n included, are added before the sub-block
        // completes, just as stepStage adds first and then completes.
        accumulate(stage, energy, first, n);
        completeSubBlock(stage, weights);
        values[n] = stage.value;
        first = n + 1;
    }
    // Samples after the last boundary are added now, so the next block continues from complete
    // sums.
    if (first < count)
        accumulate(stage, energy, first, count - 1);
}
} // namespace

void setupLoudnessMeter(LoudnessMeter& meter)
{
    const double fs = meter.sampleRate;

    // At 48 kHz the sub-block is 4800 samples and the normaliser about 19200. Its ratio, 3.999…,
    // rounds to 4 windows, each covering four sub-blocks.
    const double momentaryLength = std::max(std::floor(fs * 0.10000000000000003), 1.0);
    const double momentaryNormaliser = momentaryLength * 3.999999999999999;
    resetStage(meter.momentary, momentaryLength, momentaryNormaliser,
               std::round(momentaryNormaliser / momentaryLength));

    const double shortTermLength = std::max(std::floor(fs * 0.1), 1.0);
    // There are 30 windows of sub-blocks about 0.1 s long, so each sum spans 30 sub-blocks.
    resetStage(meter.shortTerm, shortTermLength, 30.0 * shortTermLength, 30.0);

    meter.preFilter = kWeightingShelf;
    meter.rlbFilter = kWeightingHighPass;
    // The filter states are zeroed so that a new setup starts from silence.
    meter.preFilterState = {};
    meter.rlbFilterState = {};
}

LoudnessReading stepLoudnessMeter(LoudnessMeter& meter, double left, double right)
{
    double k[2] = { left, right };
    // Filtering happens in place, shelf first and then high-pass. Both stages see the same
    // weighted pair.
    stepStereoTransposedBiquad(meter.preFilterState, k, meter.preFilter);
    stepStereoTransposedBiquad(meter.rlbFilterState, k, meter.rlbFilter);
    const double kl = k[0];
    const double kr = k[1];

    stepStage(meter.momentary, meter.channelWeights, kl, kr);
    stepStage(meter.shortTerm, meter.channelWeights, kl, kr);
    return { meter.momentary.value, meter.shortTerm.value };
}

namespace
{
__attribute__((always_inline)) inline void stepLoudnessMeterBlockBody(LoudnessMeter& meter, const double* left,
                                                                       const double* right, LoudnessReading* readings,
                                                                       int count)
{
    // Samples are interleaved into pairs so that each channel filters side by side; count is
    // limited to 64 here as well.
    alignas(16) double k[64][2];
    for (int n = 0; n < count; ++n)
    {
        k[n][0] = left[n];
        k[n][1] = right[n];
    }
    // Both K-weighting stages as one wavefront, their states held in registers.
    PairedBiquadCascade<2> weighting {};
    weighting.sections[0] = pairedSection(meter.preFilter);
    weighting.sections[1] = pairedSection(meter.rlbFilter);
    StereoGainSectionState states[2] = { meter.preFilterState, meter.rlbFilterState };
    runTransposedBiquads(states, weighting, k, count);
    // The states are written back so that the next call, block or single, continues the same
    // filter.
    meter.preFilterState = states[0];
    meter.rlbFilterState = states[1];

    double momentary[64];
    double shortTerm[64];
    stepStageBlock(meter.momentary, meter.channelWeights, k, momentary, count);
    stepStageBlock(meter.shortTerm, meter.channelWeights, k, shortTerm, count);
    // Readings pair each sample's momentary and short-term values as stepLoudnessMeter would
    // return them.
    for (int n = 0; n < count; ++n)
        readings[n] = { momentary[n], shortTerm[n] };
}
} // namespace

void stepLoudnessMeterBlock(LoudnessMeter& meter, const double* left, const double* right, LoudnessReading* readings,
                            int count)
{
    runForThisProcessor([&] { stepLoudnessMeterBlockBody(meter, left, right, readings, count); });
}

} // namespace tarsine
