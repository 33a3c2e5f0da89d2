#include "engine/core/HighFrequencySideChain.h"

#include "engine/core/BlockPipeline.h"
#include "engine/core/EllipticSections.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

using namespace hfsidechain;

namespace
{
constexpr double inputScale = 0.251189;

constexpr GainSection highPass350[1] = { { 0.9681229787301855, -2.0, 1.0, -1.9352295547066953, 0.9372623602140466 } };

// 6th-order elliptic low-pass at 24 Hz (transposed direct form II).
constexpr Biquad lowPass24[3] = {
    { 0.00099742650487488, -0.001994576327422799, 0.0009974265048748802, -1.996966921746864, 0.9969703848303482 },
    { 1.0, -1.9999582534323963, 0.9999999999999987, -1.9982307614714991, 0.9982385159591015 },
    { 1.0, -1.9999750408954484, 0.9999999999999999, -1.9994687437776628, 0.9994796034101068 },
};

constexpr GainSection bandPass[2] = {
    { 0.35400255452967727, 0.0, -1.0, 1.6645463116215296, 0.7400194944571252 },
    { 0.35400255452967727, 0.0, -1.0, 0.6658763706853071, 0.3800465558588653 },
};

constexpr double highPass10kGain = 0.5658262487936979;
constexpr double highPass10kA1 = -0.13165249758739586;

constexpr auto lowPass14k5 = ellipticSections(generated::hfDetectorLowPass14k5);
constexpr auto lowPass16k = ellipticSections(generated::hfSecondPathLowPass16k);

// The same coefficients for the block step.
constexpr auto pairedHighPass350 = pairedSections(highPass350);
constexpr auto pairedLowPass24 = pairedSections(lowPass24);
constexpr auto pairedBandPass = pairedSections(bandPass);
constexpr auto pairedLowPass14k5 = pairedSections(lowPass14k5.sections);
constexpr auto pairedLowPass16k = pairedSections(lowPass16k.sections);

constexpr double allpassCoefficient = 0.057;
constexpr OnePole slowFollowerLowPass4Hz { 0.00026173087279646694, 0.999476538254407 };

double codecFloor(double codec)
{
    switch (static_cast<int>(clampCore(codec, 0.0, 3.0)))
    {
        case 1: return 0.4;
        case 2: return 0.1;
        case 3: return 0.2;
        default: return 1.0;
    }
}

double coefficientFrom(const HighFrequencySideChainState& state, double lowPassedSlow, double codec)
{
    const double z = std::max(std::max(state.hfFastFollower, state.hfSlowFollower), lowPassedSlow);
    const double k = std::sqrt(1.5 * std::sqrt(std::sqrt(z))) - 1.0;
    const double coef = k > 1.0 ? 1.0 : std::max(k, codecFloor(codec));
    return std::max(coef, 0.01);
}

// std::max(a, b) and std::min(a, b) without a branch: maxsd(b, a) is a < b ? b : a and
// minsd(b, a) is b < a ? b : a, NaN included. The envelope's and the fast follower's steps
// go either way from one sample to the next, which a branch would guess wrong about.
#if defined(__SSE2__)
// x in the low lane of a vector whose high lane is left as it is: maxsd and minsd read and
// give the low lane only, and _mm_set_sd would spend an instruction clearing the high one.
inline __m128d lowLane(double x)
{
    __m128d v;
    asm("" : "=x"(v) : "0"(x));
    return v;
}
#endif

inline double maxOf(double a, double b)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_max_sd(lowLane(b), lowLane(a)));
#else
    return std::max(a, b);
#endif
}

inline double minOf(double a, double b)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_min_sd(lowLane(b), lowLane(a)));
#else
    return std::min(a, b);
#endif
}

// First-order Butterworth high-pass at 10 kHz, direct form II, of the pair x, less the
// band-pass bp, plus `lift` times bp: ((hp - bp) + lift bp) per channel, both in one vector.
#if defined(__SSE2__)
// The same with the state held in a register through the block.
__attribute__((always_inline)) inline void emphasise(__m128d& w1, double (&x)[2], const double (&bp)[2], double lift)
{
    const __m128d previous = w1;
    w1 = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(highPass10kGain), _mm_loadu_pd(x)),
                    _mm_mul_pd(_mm_set1_pd(highPass10kA1), previous));
    const __m128d hp = _mm_sub_pd(w1, previous);
    const __m128d b = _mm_loadu_pd(bp);
    _mm_storeu_pd(x, _mm_add_pd(_mm_sub_pd(hp, b), _mm_mul_pd(_mm_set1_pd(lift), b)));
}
#endif

void emphasise(double (&w1)[2], double (&x)[2], const double (&bp)[2], double lift)
{
#if defined(__SSE2__)
    __m128d state = _mm_loadu_pd(w1);
    emphasise(state, x, bp, lift);
    _mm_storeu_pd(w1, state);
#else
    for (int c = 0; c < 2; ++c)
    {
        const double w = highPass10kGain * x[c] - highPass10kA1 * w1[c];
        const double hp = w - w1[c];
        w1[c] = w;
        x[c] = (hp - bp[c]) + lift * bp[c];
    }
#endif
}

// The gentler emphasis of the smoothed pair: the detector's band-pass and 10 kHz
// high-pass, the band-pass lifted 7.5 times, band-limited at 16 kHz.
void secondEmphasisPath(HighFrequencySideChainState& state, double (&x)[2])
{
    double bp[2] = { x[0], x[1] };
    stepStereoGainCascade(state.secondPathBandPass, bp, bandPass);
    emphasise(state.secondPathHighPass10k, x, bp, 7.5);
    stepStereoGainCascade(state.secondPathLowPass16k, x, lowPass16k.sections);
}

// HF emphasis of the envelope-normalised programme, per channel.
void hfDetector(HighFrequencySideChainState& state, const double (&h)[2], double (&a)[2])
{
    double lo[2] = { h[0], h[1] };
    stepStereoTransposedBiquads(state.lowPass24, lo, lowPass24, 3);
    double e[2];
    for (int c = 0; c < 2; ++c)
        e[c] = (h[c] - lo[c]) / state.hfEnvelope;

    double bp[2] = { e[0], e[1] };
    stepStereoGainCascade(state.bandPass, bp, bandPass);

    double m[2] = { e[0], e[1] };
    emphasise(state.highPass10k, m, bp, 55.0);
    stepStereoGainCascade(state.lowPass14k5, m, lowPass14k5.sections);
    a[0] = 63.09 * m[0];
    a[1] = 63.09 * m[1];
}

// Seven blocks of two first-order allpasses per channel; every block output is a peak
// candidate, so peaks that fall between samples are caught whatever the phase. The
// sixth block's output counts 1.007 times.
void peakDispersion(HighFrequencySideChainState& state, const double (&a)[2], double (&peak)[2])
{
    peak[0] = std::fabs(1.015 * a[0]);
    peak[1] = std::fabs(1.015 * a[1]);
    stepStereoAllpassPeaks(state.allpass, 7, allpassCoefficient, a, peak, 5, 1.007);
}

// One block of peakDispersion's allpass chain on both channels: u goes through the block
// in place and the peak rises to its magnitude (times 1.007 for the scaled block), with
// the operations and the max of stepStereoAllpassPeaks for a single block.
__attribute__((always_inline)) inline void stepAllpassBlock(StereoAllpassBlockState& s, double (&u)[2],
                                                             double (&peak)[2], bool scaledBlock)
{
    const double k = allpassCoefficient;
#if defined(__SSE2__)
    const __m128d kv = _mm_set1_pd(k);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d pPrev = _mm_loadu_pd(s.p);
    const __m128d qPrev = _mm_loadu_pd(s.q);
    const __m128d p = _mm_sub_pd(_mm_loadu_pd(u), _mm_mul_pd(kv, pPrev));
    const __m128d q = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(kv, p), pPrev), _mm_mul_pd(kv, qPrev));
    const __m128d out = _mm_add_pd(_mm_mul_pd(kv, q), qPrev);
    const __m128d candidate = scaledBlock ? _mm_mul_pd(_mm_set1_pd(1.007), out) : out;
    _mm_storeu_pd(peak, _mm_max_pd(_mm_and_pd(candidate, magnitude), _mm_loadu_pd(peak)));
    _mm_storeu_pd(s.p, p);
    _mm_storeu_pd(s.q, q);
    _mm_storeu_pd(u, out);
#else
    for (int c = 0; c < 2; ++c)
    {
        const double p = u[c] - k * s.p[c];
        const double q = k * p + s.p[c] - k * s.q[c];
        u[c] = k * q + s.q[c];
        const double candidate = scaledBlock ? 1.007 * u[c] : u[c];
        const double magnitude = candidate >= 0.0 ? candidate : -candidate;
        peak[c] = peak[c] < magnitude ? magnitude : peak[c];
        s.p[c] = p;
        s.q[c] = q;
    }
#endif
}
} // namespace

void initialiseHfSideChain(HighFrequencySideChainState& state)
{
    state.hfEnvelope = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        state.hfPeakHold[c] = 0.0;
        state.smoother[c][0] = state.smoother[c][1] = 0.0;
    }
    for (auto& block : state.allpass)
        block = StereoAllpassBlockState {};
    state.hfFastFollower = 0.0;
    state.hfSlowFollower = 0.0;
    state.lowPass24Started = false;
}

void stepHfPeakSideChain(HighFrequencySideChainState& state, double left, double right, double detectorNoise)
{
    if (!state.lowPass24Started)
    {
        state.lowPass24Started = true;
        for (auto& section : state.lowPass24)
            section = StereoGainSectionState {};
    }

    const double sl = inputScale * left;
    const double sr = inputScale * right;
    const double n = 0.1 * detectorNoise * 1e-5;
    double hp[2] = { sl + n, sr + n };
    stepStereoGainCascade(state.highPass350, hp, highPass350);

    const double target = std::max(2.0 * std::max(std::fabs(sl), std::fabs(sr)), 0.1);
    const double d = target - state.hfEnvelope;
    state.hfEnvelope += 8.333e-05 * std::max(d, 0.0) + 2e-06 * std::min(d, 0.0);

    double a[2];
    hfDetector(state, hp, a);
    double peaks[2];
    peakDispersion(state, a, peaks);
    for (int c = 0; c < 2; ++c)
    {
        const double peak = peaks[c];
        const double hold = state.hfPeakHold[c];
        state.hfPeakHold[c] = std::max(peak + 1.0 - hold, 0.0) + hold - 0.009 * hold;
    }
}

void stepAdaptiveSmoothing(HighFrequencySideChainState& state, double codec, double& left, double& right)
{
    const double heldMax = std::max(state.hfPeakHold[0], state.hfPeakHold[1]);

    const double df = std::max(0.7 * state.hfPeakHold[0], 0.7 * state.hfPeakHold[1]) - state.hfFastFollower;
    state.hfFastFollower += 0.01 * std::max(df, 0.0) + 0.0009 * std::min(df, 0.0);

    const double lowPassedSlow = stepOnePoleLowPass(state.slowFollowerLowPass, state.hfSlowFollower, slowFollowerLowPass4Hz);
    const double coef = coefficientFrom(state, lowPassedSlow, codec);
    state.coefficient = coef;

    const bool smooth = clampCore(codec, 0.0, 3.0) > 0.5;
    double* channels[2] = { &left, &right };
    double scaled[2];
    double smoothed[2];
    for (int c = 0; c < 2; ++c)
    {
        const double s = inputScale * *channels[c];
        double& s1 = state.smoother[c][0];
        double& s2 = state.smoother[c][1];
        s1 += coef * (0.5 * s - s1);
        s2 += coef * (s1 - s2);
        scaled[c] = s;
        smoothed[c] = 2.0 * s2;
    }
    // The path runs on every sample, whatever the codec, so its filters hold the
    // recent programme when a sample first falls in its range.
    double emphasised[2] = { smoothed[0], smoothed[1] };
    secondEmphasisPath(state, emphasised);
    for (int c = 0; c < 2; ++c)
    {
        const double s = scaled[c];
        const bool emphasisRange = s >= 2.0 && s < 3.0; // integer part 2
        const double sm = emphasisRange ? emphasised[c] : smoothed[c];
        *channels[c] = (smooth ? sm : s) * (1.0 / inputScale);
    }

    // The slow follower is read above and advanced only after the step's holds are final.
    const double dm = std::max(heldMax - state.hfSlowFollower, 1e-11);
    const double slowTarget = dm > 0.3 ? heldMax : 0.0;
    const double e = slowTarget - state.hfSlowFollower;
    state.hfSlowFollower += e * (e > 0.1 ? 0.1 : 0.0009);
}

namespace
{
__attribute__((always_inline)) inline void runHfSideChainBlock(HighFrequencySideChainState& state, double codec,
                                                               double (*x)[2], const double* detectorNoise, int count)
{
    if (!state.lowPass24Started)
    {
        state.lowPass24Started = true;
        for (auto& section : state.lowPass24)
            section = StereoGainSectionState {};
    }

    // Each sample's values on their way from one pipeline stage to the next.
    alignas(16) double hp[64][2];      // scaled input plus noise, then 350 Hz high-passed
    alignas(16) double lo[64][2];      // its 24 Hz low-pass
    alignas(16) double envelope[64];   // the envelope after the sample's update
    alignas(16) double bp[64][2];      // detector band-pass
    alignas(16) double m[64][2];       // detector emphasis, then the allpass chain's signal
    alignas(16) double peak[64][2];    // dispersion peak so far
    alignas(16) double holds[64][2];   // peak holds after the sample's update
    alignas(16) double fast[64];       // fast follower after its update
    alignas(16) double slowBefore[64]; // slow follower as the coefficient reads it
    alignas(16) double lowPassed[64];  // slow follower's low-pass
    alignas(16) double coefficient[64]; // smoothing coefficient
    alignas(16) double scaled[64][2];
    alignas(16) double smoothed[64][2];
    alignas(16) double bp2[64][2];     // second path band-pass
    alignas(16) double emphasised[64][2];

    const bool smooth = clampCore(codec, 0.0, 3.0) > 0.5;
    const double codecMinimum = codecFloor(codec);
    // The recursions' values in locals through the block, so that they stay in registers.
    double envelopeLevel = state.hfEnvelope;
    double fastFollower = state.hfFastFollower;
    double slowFollower = state.hfSlowFollower;
    double slowLowPass = state.slowFollowerLowPass;
    pipeline::SectionRegisters highPass350Registers[1];
    pipeline::SectionRegisters lowPass24Registers[3];
    pipeline::SectionRegisters bandPassRegisters[2];
    pipeline::SectionRegisters secondBandPassRegisters[2];
    pipeline::loadRegisters(state.highPass350, highPass350Registers);
    pipeline::loadRegisters(state.lowPass24, lowPass24Registers);
    pipeline::loadRegisters(state.bandPass, bandPassRegisters);
    pipeline::loadRegisters(state.secondPathBandPass, secondBandPassRegisters);
#if defined(__SSE2__)
    __m128d emphasisHighPass = _mm_loadu_pd(state.highPass10k);
    __m128d secondEmphasisHighPass = _mm_loadu_pd(state.secondPathHighPass10k);
    __m128d heldPair = _mm_loadu_pd(state.hfPeakHold);
    __m128d smoothFirst = _mm_set_pd(state.smoother[1][0], state.smoother[0][0]);
    __m128d smoothSecond = _mm_set_pd(state.smoother[1][1], state.smoother[0][1]);
#endif

    auto detectorInput = [&](int n) {
        const double sl = inputScale * x[n][0];
        const double sr = inputScale * x[n][1];
        const double noise = 0.1 * detectorNoise[n] * 1e-5;
        hp[n][0] = sl + noise;
        hp[n][1] = sr + noise;
        const double target = std::max(2.0 * std::max(std::fabs(sl), std::fabs(sr)), 0.1);
        const double d = target - envelopeLevel;
        envelopeLevel += 8.333e-05 * maxOf(d, 0.0) + 2e-06 * minOf(d, 0.0);
        envelope[n] = envelopeLevel;
    };
    auto startLowPass = [&](int n) {
        lo[n][0] = hp[n][0];
        lo[n][1] = hp[n][1];
    };
    auto normalise = [&](int n) {
        for (int c = 0; c < 2; ++c)
            m[n][c] = bp[n][c] = (hp[n][c] - lo[n][c]) / envelope[n];
    };
#if defined(__SSE2__)
    auto detectorEmphasis = [&](int n) { emphasise(emphasisHighPass, m[n], bp[n], 55.0); };
#else
    auto detectorEmphasis = [&](int n) { emphasise(state.highPass10k, m[n], bp[n], 55.0); };
#endif
    auto startDispersion = [&](int n) {
        for (int c = 0; c < 2; ++c)
        {
            m[n][c] = 63.09 * m[n][c];
            peak[n][c] = std::fabs(1.015 * m[n][c]);
        }
    };
    auto allpassBlock = [&](int block) {
        return [&state, &m, &peak, block](int n) { stepAllpassBlock(state.allpass[block], m[n], peak[n], block == 5); };
    };
    // Both channels' holds in one vector: max(d, 0) is maxpd(0, d), d where d < 0 fails.
    auto hold = [&](int n) {
#if defined(__SSE2__)
        const __m128d d = _mm_sub_pd(_mm_add_pd(_mm_load_pd(peak[n]), _mm_set1_pd(1.0)), heldPair);
        heldPair = _mm_sub_pd(_mm_add_pd(_mm_max_pd(_mm_setzero_pd(), d), heldPair),
                              _mm_mul_pd(_mm_set1_pd(0.009), heldPair));
        _mm_store_pd(holds[n], heldPair);
#else
        for (int c = 0; c < 2; ++c)
        {
            const double p = peak[n][c];
            const double h = state.hfPeakHold[c];
            state.hfPeakHold[c] = holds[n][c] = std::max(p + 1.0 - h, 0.0) + h - 0.009 * h;
        }
#endif
    };
    // The followers as stepAdaptiveSmoothing moves them: the fast one first, the slow one
    // read (and low-passed) before its own update at the end of the step.
    auto followers = [&](int n) {
        const double heldMax = maxOf(holds[n][0], holds[n][1]);
        const double df = maxOf(0.7 * holds[n][0], 0.7 * holds[n][1]) - fastFollower;
        fastFollower += 0.01 * maxOf(df, 0.0) + 0.0009 * minOf(df, 0.0);
        fast[n] = fastFollower;
        lowPassed[n] = stepOnePoleLowPass(slowLowPass, slowFollower, slowFollowerLowPass4Hz);
        slowBefore[n] = slowFollower;
        const double dm = maxOf(heldMax - slowFollower, 1e-11);
        // These two go the same way for long stretches: a guessed branch is quicker than a
        // select that waits on the comparison.
        const double slowTarget = dm > 0.3 ? heldMax : 0.0;
        const double e = slowTarget - slowFollower;
        slowFollower += e * (e > 0.1 ? 0.1 : 0.0009);
    };
    // The coefficient hears only this sample's followers, so the three square roots of one
    // sample need not wait for the last; they run two samples to a vector instruction.
    auto coefficients = [&] { smoothingCoefficientBlock(fast, slowBefore, lowPassed, codecMinimum, coefficient, count); };
    auto smoother = [&](int n) {
        const double coef = coefficient[n];
#if defined(__SSE2__)
        // Both channels' two smoothing poles in two vectors, one lane per channel.
        const __m128d k = _mm_set1_pd(coef);
        const __m128d v = _mm_mul_pd(_mm_set1_pd(inputScale), _mm_loadu_pd(x[n]));
        smoothFirst = _mm_add_pd(smoothFirst, _mm_mul_pd(k, _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(0.5), v), smoothFirst)));
        smoothSecond = _mm_add_pd(smoothSecond, _mm_mul_pd(k, _mm_sub_pd(smoothFirst, smoothSecond)));
        const __m128d out = _mm_mul_pd(_mm_set1_pd(2.0), smoothSecond);
        _mm_store_pd(scaled[n], v);
        _mm_store_pd(emphasised[n], out);
        _mm_store_pd(bp2[n], out);
        _mm_store_pd(smoothed[n], out);
#else
        for (int c = 0; c < 2; ++c)
        {
            const double v = inputScale * x[n][c];
            double& s1 = state.smoother[c][0];
            double& s2 = state.smoother[c][1];
            s1 += coef * (0.5 * v - s1);
            s2 += coef * (s1 - s2);
            scaled[n][c] = v;
            emphasised[n][c] = bp2[n][c] = smoothed[n][c] = 2.0 * s2;
        }
#endif
    };
#if defined(__SSE2__)
    auto secondEmphasis = [&](int n) { emphasise(secondEmphasisHighPass, emphasised[n], bp2[n], 7.5); };
#else
    auto secondEmphasis = [&](int n) { emphasise(state.secondPathHighPass10k, emphasised[n], bp2[n], 7.5); };
#endif
    auto output = [&](int n) {
        for (int c = 0; c < 2; ++c)
        {
            const double v = scaled[n][c];
            const bool emphasisRange = v >= 2.0 && v < 3.0;
            const double sm = emphasisRange ? emphasised[n][c] : smoothed[n][c];
            x[n][c] = (smooth ? sm : v) * (1.0 / inputScale);
        }
    };

    // The detector, its peaks and holds, and the smoothing in separate pipelines, so that
    // fewer of a block's iterations are spent filling and draining; the two elliptic
    // low-passes run as wavefronts with their states in registers.
    runPipelinedStages(count, std::tuple_cat(stages(detectorInput),
                                             gainCascadeStages(highPass350Registers, pairedHighPass350, hp),
                                             stages(startLowPass),
                                             transposedBiquadStages(lowPass24Registers, pairedLowPass24, lo),
                                             stages(normalise)));
    runPipelinedStages(count, std::tuple_cat(gainCascadeStages(bandPassRegisters, pairedBandPass, bp),
                                             stages(detectorEmphasis)));
    runGainCascadeStages(state.lowPass14k5, pairedLowPass14k5, m, count);
    runPipelined(count, startDispersion, allpassBlock(0), allpassBlock(1), allpassBlock(2), allpassBlock(3));
    runPipelined(count, allpassBlock(4), allpassBlock(5), allpassBlock(6), hold, followers);
    coefficients();
    runPipelinedStages(count, std::tuple_cat(stages(smoother),
                                             gainCascadeStages(secondBandPassRegisters, pairedBandPass, bp2),
                                             stages(secondEmphasis)));
    runGainCascadeStages(state.secondPathLowPass16k, pairedLowPass16k, emphasised, count);
    runPipelined(count, output);
    if (count > 0)
        state.coefficient = coefficient[count - 1];
    state.hfEnvelope = envelopeLevel;
    state.hfFastFollower = fastFollower;
    state.hfSlowFollower = slowFollower;
    state.slowFollowerLowPass = slowLowPass;
    pipeline::storeRegisters(state.highPass350, highPass350Registers);
    pipeline::storeRegisters(state.lowPass24, lowPass24Registers);
    pipeline::storeRegisters(state.bandPass, bandPassRegisters);
    pipeline::storeRegisters(state.secondPathBandPass, secondBandPassRegisters);
#if defined(__SSE2__)
    _mm_storeu_pd(state.highPass10k, emphasisHighPass);
    _mm_storeu_pd(state.secondPathHighPass10k, secondEmphasisHighPass);
    _mm_storeu_pd(state.hfPeakHold, heldPair);
    for (int c = 0; c < 2; ++c)
    {
        state.smoother[c][0] = smoothFirst[c];
        state.smoother[c][1] = smoothSecond[c];
    }
#endif
}

} // namespace

void stepHfSideChainBlock(HighFrequencySideChainState& state, double codec, double (*x)[2], const double* detectorNoise,
                          int count)
{
    runForThisProcessor([&] { runHfSideChainBlock(state, codec, x, detectorNoise, count); });
}

} // namespace tarsine
