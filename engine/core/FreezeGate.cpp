/*
 * Tells from a filtered, weighted level of the frame output, set against the freeze threshold,
 * whether the gate is open and whether to raise the freeze or pause flag. setupFreezeGate prepares
 * the K-weighting filter before any step. stepFreezeGate handles one sample. stepFreezeGateBlock
 * keeps every recursion's state in locals for the whole block and splits the per-sample work into
 * four stages: high-pass, first weighting section, second weighting section with level, and
 * decision. It hands these stages to runPipelined and writes the states back at the end.
 */
#include "engine/core/FreezeGate.h"

#include "engine/core/BlockPipeline.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

using namespace freezegate;

void setupFreezeGate(FreezeGateState& s)
{
    setupKWeightingFilter(s.kWeighting, 48000.0);
}

FreezeGateOutput stepFreezeGate(FreezeGateState& s, StereoSample frameOutput, double freezeThresholdGain)
{
    // Detection starts about 2.6 s after construction.
    const double e = stepOnePoleLowPass(s.detectionEnable, 1.0, enable01Hz);
    // The enable smoother rises from 0 toward 1; until it passes 0.8 the detector is fed silence,
    // so its filters start from zeros.
    const StereoSample in = e <= 0.8 ? StereoSample { 0.0, 0.0 } : frameOutput;

    const double hl = stepOnePoleHighPass(s.highPass50[0], in.left, highPass50Hz);
    const double hr = stepOnePoleHighPass(s.highPass50[1], in.right, highPass50Hz);
    const StereoSample k = stepKWeightingFilter(s.kWeighting, hl, hr, 48000.0);
    const double kl = stepOnePoleLowPass(s.lowPass5k[0], k.left, lowPass5kHz);
    const double kr = stepOnePoleLowPass(s.lowPass5k[1], k.right, lowPass5kHz);

    // The sum of both channels' magnitudes relative to the threshold; the 1e-5 floor keeps the
    // level positive for the smoothers.
    const double ratio = (std::fabs(kl) + std::fabs(kr)) / (thresholdHeadroom * freezeThresholdGain);
    const double v = ratio > 1e-5 ? ratio : 1e-5;

    const double slow = stepOnePoleLowPass(s.slowLowPass, v, lowPass033Hz);
    // The threshold follows the slow level but never drops below 0.1: slow = 1.0 gives 0.697, and
    // slow = 0.1 gives 0.0607, which is raised to 0.1.
    const double threshold = std::max(0.1, std::max(slow * 0.707 - 0.01, 1e-5));
    const double fast = stepOnePoleLowPass(s.fastLowPass, v, lowPass500Hz);

    FreezeGateOutput out {};
    out.gateOpen = fast > threshold ? 1.0 : 0.0;
    // The indicator stays on while the 20 Hz smoothed gate value exceeds 0.25, so brief closings
    // do not clear it.
    out.openIndicator = stepOnePoleLowPass(s.indicatorLowPass, out.gateOpen, lowPass20Hz) > 0.25 ? 1.0 : 0.0;
    out.aboveFloor = fast > 0.1 ? 1.0 : 0.0;
    out.freezeFlag = out.aboveFloor == 0.0;
    // Pause requires a level above the floor while the smoothed indicator says the gate has stayed
    // closed; freeze requires the level at or below 0.1.
    out.pauseFlag = out.aboveFloor > 0.99 && out.openIndicator == 0.0;
    return out;
}

namespace
{
__attribute__((always_inline)) inline void stepFreezeGateBlockBody(FreezeGateState& s, const InputStageOutput* frames,
                                                                    double freezeThresholdGain, FreezeGateOutput* out,
                                                                    int count)
{
    // An empty block leaves every state untouched.
    if (count <= 0)
        return;
    KWeightingFilter& kw = s.kWeighting;
    // The coefficients are prepared once per block and copied into paired form for every sample of
    // it.
    prepareKWeightingFilter(kw, 48000.0);
    const PairedBiquad stage1 = pairedSection(kw.stage1);
    const PairedBiquad stage2 = pairedSection(kw.stage2);
    const double thresholdLevel = thresholdHeadroom * freezeThresholdGain;

    // Scratch rows carry each sample's values from stage to stage; with 64 rows, count must not
    // exceed 64, which is EngineBlock::maxLength.
    alignas(16) double k[64][2];
    alignas(16) double level[64];

    // The recursions' states in locals through the block, so that they stay in registers;
    // each is stepped with the operations of the one-sample step.
    double detectionEnable = s.detectionEnable;
    double highPass50[2] = { s.highPass50[0], s.highPass50[1] };
    double lowPass5k[2] = { s.lowPass5k[0], s.lowPass5k[1] };
    double slowLowPass = s.slowLowPass;
    double fastLowPass = s.fastLowPass;
    double indicatorLowPass = s.indicatorLowPass;
    pipeline::SectionRegisters weighting1State = pipeline::registersOf(kw.stage1State);
    pipeline::SectionRegisters weighting2State = pipeline::registersOf(kw.stage2State);

#if defined(__SSE2__)
    // Both channels' first-order filters in one vector, each lane with the one-sample step's
    // operations.
    __m128d highPassPair = _mm_loadu_pd(highPass50);
    __m128d lowPassPair = _mm_loadu_pd(lowPass5k);
    auto highPass = [&](int n) {
        const double e = stepOnePoleLowPass(detectionEnable, 1.0, enable01Hz);
        // _mm_set_pd takes the high lane first, so left lands in lane 0, matching highPass50[0].
        const __m128d in =
            e <= 0.8 ? _mm_setzero_pd() : _mm_set_pd(frames[n].frameOutput.right, frames[n].frameOutput.left);
        const __m128d w = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(highPass50Hz.b), in),
                                     _mm_mul_pd(_mm_set1_pd(highPass50Hz.p), highPassPair));
        const __m128d y = _mm_sub_pd(w, highPassPair);
        highPassPair = w;
        // The K-weighting input gain is applied here, so weighting1 receives input already scaled
        // by it.
        _mm_store_pd(k[n], _mm_mul_pd(_mm_set1_pd(kw.inputGain), y));
    };
#else
    auto highPass = [&](int n) {
        const double e = stepOnePoleLowPass(detectionEnable, 1.0, enable01Hz);
        const StereoSample in = e <= 0.8 ? StereoSample { 0.0, 0.0 } : frames[n].frameOutput;
        k[n][0] = kw.inputGain * stepOnePoleHighPass(highPass50[0], in.left, highPass50Hz);
        k[n][1] = kw.inputGain * stepOnePoleHighPass(highPass50[1], in.right, highPass50Hz);
    };
#endif
    // Each weighting stage applies its biquad to the two channels in place in k[n], then the gain
    // that follows it.
    auto weighting1 = [&](int n) {
        pipeline::stepTransposedBiquad(weighting1State, k[n], stage1);
        k[n][0] *= kw.middleGain;
        k[n][1] *= kw.middleGain;
    };
#if defined(__SSE2__)
    auto weighting2 = [&](int n) {
        pipeline::stepTransposedBiquad(weighting2State, k[n], stage2);
        const __m128d x = _mm_mul_pd(_mm_set1_pd(kw.outputGain), _mm_load_pd(k[n]));
        const __m128d w = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(lowPass5kHz.b), x),
                                     _mm_mul_pd(_mm_set1_pd(lowPass5kHz.p), lowPassPair));
        const __m128d y = _mm_add_pd(w, lowPassPair);
        lowPassPair = w;
        // Clearing the sign bit gives |left| and |right|; lane 0 is added to lane 1 in the same
        // order as fabs(kl) + fabs(kr).
        const __m128d magnitudes = _mm_and_pd(y, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)));
        const double sum = _mm_cvtsd_f64(_mm_add_sd(magnitudes, _mm_unpackhi_pd(magnitudes, magnitudes)));
        const double ratio = sum / thresholdLevel;
        level[n] = ratio > 1e-5 ? ratio : 1e-5;
    };
#else
    auto weighting2 = [&](int n) {
        pipeline::stepTransposedBiquad(weighting2State, k[n], stage2);
        const double kl = stepOnePoleLowPass(lowPass5k[0], kw.outputGain * k[n][0], lowPass5kHz);
        const double kr = stepOnePoleLowPass(lowPass5k[1], kw.outputGain * k[n][1], lowPass5kHz);
        const double ratio = (std::fabs(kl) + std::fabs(kr)) / thresholdLevel;
        level[n] = ratio > 1e-5 ? ratio : 1e-5;
    };
#endif
    // Reads level[n], which weighting2 wrote for the same sample, and keeps the smoothers in the
    // same order as stepFreezeGate.
    auto decide = [&](int n) {
        const double v = level[n];
        const double slow = stepOnePoleLowPass(slowLowPass, v, lowPass033Hz);
        const double threshold = std::max(0.1, std::max(slow * 0.707 - 0.01, 1e-5));
        const double fast = stepOnePoleLowPass(fastLowPass, v, lowPass500Hz);
        FreezeGateOutput& o = out[n];
        o.gateOpen = fast > threshold ? 1.0 : 0.0;
        o.openIndicator = stepOnePoleLowPass(indicatorLowPass, o.gateOpen, lowPass20Hz) > 0.25 ? 1.0 : 0.0;
        o.aboveFloor = fast > 0.1 ? 1.0 : 0.0;
        o.freezeFlag = o.aboveFloor == 0.0;
        o.pauseFlag = o.aboveFloor > 0.99 && o.openIndicator == 0.0;
    };
    // The stages are passed in data order; each stage's state depends only on that stage's earlier
    // samples, and k and level carry the values between stages.
    runPipelined(count, highPass, weighting1, weighting2, decide);
#if defined(__SSE2__)
    // On the SSE path the first-order states live in the vector pairs, so they are stored back
    // into the arrays before the arrays are copied to s.
    _mm_storeu_pd(highPass50, highPassPair);
    _mm_storeu_pd(lowPass5k, lowPassPair);
#endif
    s.detectionEnable = detectionEnable;
    for (int c = 0; c < 2; ++c)
    {
        s.highPass50[c] = highPass50[c];
        s.lowPass5k[c] = lowPass5k[c];
    }
    s.slowLowPass = slowLowPass;
    s.fastLowPass = fastLowPass;
    s.indicatorLowPass = indicatorLowPass;
    pipeline::storeRegisters(kw.stage1State, weighting1State);
    pipeline::storeRegisters(kw.stage2State, weighting2State);
}
} // namespace

void stepFreezeGateBlock(FreezeGateState& s, const InputStageOutput* frames, double freezeThresholdGain,
                         FreezeGateOutput* out, int count)
{
    runForThisProcessor([&] { stepFreezeGateBlockBody(s, frames, freezeThresholdGain, out, count); });
}

} // namespace tarsine
