/*
 * Conditions a stereo pair for a codec: a third-order 25 Hz high-pass per channel, a mid/side
 * split whose side is high-passed at 100 Hz, then two elliptic low-pass cascades, one of which the
 * codec value selects. stepMonoBass and stepCodecLowpass advance the filter states held in
 * MonoBassCodecLowPassState one pair at a time. The block step does their work on up to 64 pairs,
 * keeping the 25 Hz and side states in locals and writing them back before both cascades run.
 * Every filter advances on every call, whatever the codec value.
 */
#include "engine/core/MonoBassCodecLowPass.h"

#include "engine/core/BlockPipeline.h"
#include "engine/core/EllipticSections.h"
#include "engine/core/GeneratedFilterCoefficients.h"

#include <cmath>

namespace tarsine
{

namespace
{
// Third-order Butterworth high-pass at 25 Hz: a second-order and a first-order section.
constexpr GainSection highPass25Section { 0.9983637567395806, -2.0, 1.0, -1.9967221676279705, 0.9967328593303516 };
// The first-order section's gain and feedback: stepHighPass25 forms w = gain x y - a1 x w1 and
// outputs w - w1, which puts a zero at DC.
constexpr double highPass25FirstOrderGain = 0.9983664252987522;
constexpr double highPass25FirstOrderA1 = -0.9967328505975043;

// Applied to the side only, so whatever it removes is left equal on both channels.
constexpr GainSection sideHighPass100 { 0.9907866979404268, -2.0, 1.0, -1.981488509144573, 0.9816582826171341 };

constexpr auto codecLowPass15k = ellipticSections(generated::codecLowPass15k);
constexpr auto codecLowPass18k5 = ellipticSections(generated::codecLowPass18k5);

// The same coefficients for the block step.
constexpr PairedGainSection pairedHighPass25Section = pairedSection(highPass25Section);
constexpr auto pairedCodecLowPass15k = pairedSections(codecLowPass15k.sections);
constexpr auto pairedCodecLowPass18k5 = pairedSections(codecLowPass18k5.sections);

// The second-order section, then the first-order one; channel 0 is left, 1 is right, and w1 keeps
// the previous w.
double stepHighPass25(MonoBassCodecLowPassState& state, int channel, double x)
{
    const double y = stepGainSection(state.highPass25Section[channel], x, highPass25Section);
    double& w1 = state.highPass25FirstOrder[channel];
    const double w = highPass25FirstOrderGain * y - highPass25FirstOrderA1 * w1;
    const double out = w - w1;
    w1 = w;
    return out;
}
} // namespace

void stepMonoBass(MonoBassCodecLowPassState& state, double codec, double& left, double& right)
{
    // Clamped, then compared: 0.3 leaves the pair as it came, while 2.0 clamps to 1 and
    // recombines. The filters advance in both cases.
    const bool codecOn = clampCore(codec, 0.0, 1.0) > 0.5;

    // Halved so that mid + side gives back a channel. With hl 0.4 and hr 0.2, side is 0.2 and mid
    // 0.6, so 0.8 is twice hl, the filtered left.
    const double hl = 0.5 * stepHighPass25(state, 0, left);
    const double hr = 0.5 * stepHighPass25(state, 1, right);
    const double side = hl - hr;
    const double mid = hr + hl;
    const double sideHp = stepGainSection(state.sideHighPass100, side, sideHighPass100);

    if (codecOn)
    {
        left = mid + sideHp;
        right = mid - sideHp;
    }
}

void stepCodecLowpass(MonoBassCodecLowPassState& state, double codec, double& left, double& right)
{
    // Separate copies, so both cascades see the same input and both advance on every sample.
    double a[2] = { left, right };
    double b[2] = { left, right };
    stepStereoGainCascade(state.codecLowPass15k, a, codecLowPass15k.sections);
    stepStereoGainCascade(state.codecLowPass18k5, b, codecLowPass18k5.sections);

    // trunc picks the cascade: 0.7 gives 0, and the pair returns unfiltered; 1.9 gives 1, the 18.5
    // kHz output; 2.5 or -1 gives the 15 kHz output.
    const double choice = std::trunc(codec);
    if (choice == 0.0)
        return;
    if (choice == 1.0)
    {
        left = b[0];
        right = b[1];
    }
    else
    {
        left = a[0];
        right = a[1];
    }
}

namespace
{
__attribute__((always_inline)) inline void stepMonoBassCodecBlockBody(MonoBassCodecLowPassState& state, double codec,
                                                                       double (*x)[2], int count)
{
    const bool codecOn = clampCore(codec, 0.0, 1.0) > 0.5;
    const double choice = std::trunc(codec);

    // Both channels' 25 Hz sections side by side: each lane performs stepHighPass25's operations.
    // The states stay in locals through the block, so that they are kept in registers.
    pipeline::SectionRegisters highPass25 = pipeline::registersOf(
        StereoGainSectionState { { state.highPass25Section[0].w1, state.highPass25Section[1].w1 },
                                 { state.highPass25Section[0].w2, state.highPass25Section[1].w2 } });
    SectionState sideHighPass = state.sideHighPass100;
#if defined(__SSE2__)
    __m128d firstOrder = _mm_loadu_pd(state.highPass25FirstOrder);
#endif
    // halved carries each sample from the first lambda's 25 Hz stage to the second's mid/side
    // stage; 64 is the largest count.
    alignas(16) double halved[64][2];
    alignas(16) double a[64][2];
    alignas(16) double b[64][2];

    runPipelined(
        count,
        [&](int n) {
            double y[2] = { x[n][0], x[n][1] };
            pipeline::stepGainSection(highPass25, y, pairedHighPass25Section);
#if defined(__SSE2__)
            const __m128d w = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(highPass25FirstOrderGain), _mm_loadu_pd(y)),
                                         _mm_mul_pd(_mm_set1_pd(highPass25FirstOrderA1), firstOrder));
            _mm_store_pd(halved[n], _mm_mul_pd(_mm_set1_pd(0.5), _mm_sub_pd(w, firstOrder)));
            firstOrder = w;
#else
            for (int c = 0; c < 2; ++c)
            {
                double& w1 = state.highPass25FirstOrder[c];
                const double w = highPass25FirstOrderGain * y[c] - highPass25FirstOrderA1 * w1;
                halved[n][c] = 0.5 * (w - w1);
                w1 = w;
            }
#endif
        },
        [&](int n) {
            const double hl = halved[n][0];
            const double hr = halved[n][1];
            const double side = hl - hr;
            const double mid = hr + hl;
            const double sideHp = stepGainSection(sideHighPass, side, sideHighPass100);
            if (codecOn)
            {
                x[n][0] = mid + sideHp;
                x[n][1] = mid - sideHp;
            }
            // Both buffers start from the mono-bass result, as in stepMonoBass then
            // stepCodecLowpass.
            a[n][0] = b[n][0] = x[n][0];
            a[n][1] = b[n][1] = x[n][1];
        });
    // The states go back into the struct, so the next block or single step continues from them.
    StereoGainSectionState highPass25States;
    pipeline::storeRegisters(highPass25States, highPass25);
    for (int c = 0; c < 2; ++c)
        state.highPass25Section[c] = SectionState { highPass25States.w1[c], highPass25States.w2[c] };
    state.sideHighPass100 = sideHighPass;
#if defined(__SSE2__)
    _mm_storeu_pd(state.highPass25FirstOrder, firstOrder);
#endif

    // Both low-passes run on every sample; the choice picks the output.
    runGainCascadeStages(state.codecLowPass15k, pairedCodecLowPass15k, a, count);
    runGainCascadeStages(state.codecLowPass18k5, pairedCodecLowPass18k5, b, count);
    if (choice != 0.0)
        for (int n = 0; n < count; ++n)
        {
            const double(&chosen)[2] = choice == 1.0 ? b[n] : a[n];
            x[n][0] = chosen[0];
            x[n][1] = chosen[1];
        }
}
} // namespace

void stepMonoBassCodecBlock(MonoBassCodecLowPassState& state, double codec, double (*x)[2], int count)
{
    runForThisProcessor([&] { stepMonoBassCodecBlockBody(state, codec, x, count); });
}

} // namespace tarsine
