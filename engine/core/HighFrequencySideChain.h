#pragma once

#include "engine/core/FilterPrimitives.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarsine
{

// Measures the programme's high-frequency peak content relative to its level and
// uses it to open or close a two-pole smoother on the main signal: strong HF
// peaks keep it open, little HF lets it close to a floor set by the codec.
// A second emphasis path runs on the smoothed signal; its output takes the smoothed
// signal's place for samples of 7.96 to 11.94 (about +18 to +21.5 dBFS), levels that
// loud programme at high drive does reach here.
struct HighFrequencySideChainState
{
    double hfEnvelope = 0.0;
    StereoGainSectionState highPass350[1];
    StereoGainSectionState lowPass24[3]; // transposed direct form II registers
    bool lowPass24Started = false;
    StereoGainSectionState bandPass[2];
    double highPass10k[2] {};
    StereoGainSectionState lowPass14k5[5];
    StereoAllpassBlockState allpass[7];
    double hfPeakHold[2] {};
    double hfFastFollower = 0.0;
    double hfSlowFollower = 0.0;
    double slowFollowerLowPass = 0.0;
    double smoother[2][2] {};
    StereoGainSectionState secondPathBandPass[2];
    double secondPathHighPass10k[2] {};
    StereoGainSectionState secondPathLowPass16k[5];
    double coefficient = 1.0; // smoothing coefficient of the last step, in [0.01, 1]
};

// Resets the followers, holds, detector chain and smoother.
void initialiseHfSideChain(HighFrequencySideChainState& state);

// Updates the detector and the two peak holds from the main pair (left unchanged).
// detectorNoise: this step's draw of the detector's generator, in (-1, 1).
void stepHfPeakSideChain(HighFrequencySideChainState& state, double left, double right, double detectorNoise);

// Smooths the main pair with a coefficient derived from the holds, then advances
// the slow follower. With the codec Off the pair comes back unchanged.
void stepAdaptiveSmoothing(HighFrequencySideChainState& state, double codec, double& left, double& right);

// stepHfPeakSideChain then stepAdaptiveSmoothing on each of count (at most 64) pairs in
// place, in order; detectorNoise holds each step's draw.
void stepHfSideChainBlock(HighFrequencySideChainState& state, double codec, double (*x)[2], const double* detectorNoise,
                          int count);

namespace hfsidechain
{
// coefficientFrom's arithmetic on the followers as the block step keeps them.
inline double smoothingCoefficient(double fast, double slow, double lowPassedSlow, double codecMinimum)
{
    const double z = std::max(std::max(fast, slow), lowPassedSlow);
    const double k = std::sqrt(1.5 * std::sqrt(std::sqrt(z))) - 1.0;
    return std::max(k > 1.0 ? 1.0 : std::max(k, codecMinimum), 0.01);
}

#if defined(__SSE2__)
// smoothingCoefficient on two samples at once. maxpd(b, a) is std::max(a, b) (a where
// a < b fails, NaN included) and minpd(b, a) is std::min(a, b); the square roots are
// correctly rounded either way. With codecMinimum at most 1, a k above 1 leaves
// std::max(k, codecMinimum) above 1 too, so taking the smaller with 1 afterwards gives 1
// exactly where k > 1 does, and the maximum itself elsewhere (NaN included).
inline __m128d smoothingCoefficients(__m128d fast, __m128d slow, __m128d lowPassedSlow, double codecMinimum)
{
    const __m128d z = _mm_max_pd(lowPassedSlow, _mm_max_pd(slow, fast));
    const __m128d k =
        _mm_sub_pd(_mm_sqrt_pd(_mm_mul_pd(_mm_set1_pd(1.5), _mm_sqrt_pd(_mm_sqrt_pd(z)))), _mm_set1_pd(1.0));
    const __m128d limited = _mm_min_pd(_mm_set1_pd(1.0), _mm_max_pd(_mm_set1_pd(codecMinimum), k));
    return _mm_max_pd(_mm_set1_pd(0.01), limited);
}
#endif

// The smoothing coefficient of count samples from their followers (smoothingCoefficient each).
// k = sqrt(1.5 sqrt(sqrt(z))) - 1 never falls as z rises (nor does any correctly rounded step of
// it), so a z from 0 up to a little below ((1 + floor)^2 / 1.5)^4, where k is exactly that floor,
// gives a k under the floor and the coefficient the floor; a z a little above (4 / 1.5)^4, where
// k is exactly 1, gives a k over 1 and the coefficient 1. The square roots are taken only for
// the pairs of samples with a z between (or below 0, or not a number). The margins, 2^-20 of z,
// are far wider than the rounding of k or of the bounds themselves.
inline void smoothingCoefficientBlock(const double* fast, const double* slow, const double* lowPassedSlow,
                                      double codecMinimum, double* coefficient, int count)
{
    int n = 0;
#if defined(__SSE2__)
    // (A floor outside [0.01, 1] would not be the coefficient; none is, but then nothing is at it.)
    const double t = (1.0 + codecMinimum) * (1.0 + codecMinimum) / 1.5;
    const bool usableFloor = codecMinimum >= 0.01 && codecMinimum <= 1.0;
    const __m128d floorBound = _mm_set1_pd(usableFloor ? (t * t) * (t * t) * (1.0 - 0x1p-20) : -1.0);
    const double u = 4.0 / 1.5;
    const __m128d openBound = _mm_set1_pd((u * u) * (u * u) * (1.0 + 0x1p-20));
    const __m128d floorValue = _mm_set1_pd(codecMinimum);
    for (; n + 2 <= count; n += 2)
    {
        const __m128d f = _mm_loadu_pd(fast + n);
        const __m128d s = _mm_loadu_pd(slow + n);
        const __m128d l = _mm_loadu_pd(lowPassedSlow + n);
        const __m128d z = _mm_max_pd(l, _mm_max_pd(s, f));
        const __m128d open = _mm_cmpgt_pd(z, openBound);
        const __m128d atFloor = _mm_and_pd(_mm_cmple_pd(z, floorBound), _mm_cmpge_pd(z, _mm_setzero_pd()));
        if (_mm_movemask_pd(_mm_or_pd(open, atFloor)) == 3)
            _mm_storeu_pd(coefficient + n,
                          _mm_or_pd(_mm_and_pd(open, _mm_set1_pd(1.0)), _mm_and_pd(atFloor, floorValue)));
        else
            _mm_storeu_pd(coefficient + n, smoothingCoefficients(f, s, l, codecMinimum));
    }
#endif
    for (; n < count; ++n)
        coefficient[n] = smoothingCoefficient(fast[n], slow[n], lowPassedSlow[n], codecMinimum);
}
} // namespace hfsidechain

} // namespace tarsine
