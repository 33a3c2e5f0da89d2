/*
 * Steps one band's stereo gain computer, with the state held in BandGainState. makeBandGainShared
 * turns the density and release inputs into per-sample constants. stepBandGainApply derives each
 * channel's gain from the level, gated and slow followers and multiplies it into the band sample.
 * stepBandGainDetect measures the gained band through high-passes and an all-pass peak detector,
 * then updates the level, overload and saw values. updateBandTracking moves the drive tracking and
 * its complement, which driveOffset reads in the next apply and detect.
 */
#include "engine/core/BandGain.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarsine
{

using namespace bandgain;

namespace
{
// Half the larger of complement minus tracking (at least 3.16e-06) and 0.92 times tracking:
// tracking 1 with complement 0 gives 0.46.
double driveOffset(const BandGainState& s)
{
    return std::max(std::max(s.driveComplement - s.driveTracking, 3.16e-06), 0.92 * s.driveTracking) * 0.5;
}
} // namespace

// Filter states such as gainLowPass, bandHighPass and the low-pass states keep their values.
void resetBandGain(BandGainState& s)
{
    for (int c = 0; c < 2; ++c)
    {
        s.levelFollower[c] = 0.0;
        s.gatedFollower[c] = 0.0;
        s.slowFollower[c] = 0.0;
        s.secondaryFollower[c] = 0.0;
        s.overload[c] = 0.0;
        for (double& z : s.allpass[c])
            z = 0.0;
    }
    s.commonLevel = 0.0;
    s.driveTracking = 0.0;
    s.driveComplement = 0.0;
    s.releaseFloor = 0.0;
}

// rho steps up with density: 0.5 gives 0.75 and anything above 0.89 gives 0.89. delta is twice the
// density limited to [0.45, 1], so 0.3 gives 0.6 and 0.1 gives 0.45.
BandGainShared makeBandGainShared(double densityFactor, double densityStep, double releaseBase)
{
    double rho = 0.45;
    if (densityFactor > 0.15)
        rho = std::max(rho, 0.55);
    if (densityFactor > 0.39)
        rho = std::max(rho, 0.75);
    if (densityFactor > 0.69)
        rho = std::max(rho, 0.85);
    if (densityFactor > 0.89)
        rho = std::max(rho, 0.89);

    BandGainShared shared {};
    shared.densityFactor = densityFactor;
    shared.densityStep = densityStep;
    shared.releaseBase = releaseBase;
    shared.rho = clampCore(rho, 0.316228, 1.0);
    shared.delta = clampCore(2.0 * densityFactor, 0.45, 1.0);
    return shared;
}

#if defined(__SSE2__)
namespace
{
// Both channels in the two lanes of one vector, each lane computing exactly what the
// scalar form computes: the same operations in the same order, std::max(a, b) as
// maxpd(b, a) (which returns its second operand when either is not a number, as
// std::max returns its first), and every choice by a comparison that is false for
// a number that is not a number, as the scalar comparison is.
__m128d maxOf(__m128d a, __m128d b)
{
    return _mm_max_pd(b, a);
}

// Bitwise select: comparison masks are all ones or all zeros per lane, so each lane takes ifTrue
// or ifFalse whole.
__m128d choose(__m128d mask, __m128d ifTrue, __m128d ifFalse)
{
    return _mm_or_pd(_mm_and_pd(mask, ifTrue), _mm_andnot_pd(mask, ifFalse));
}

// Above hi gives hi, above lo gives x, and otherwise lo; a lane that is not a number fails both
// comparisons and gives lo.
__m128d clampOf(__m128d x, double lo, double hi)
{
    const __m128d low = _mm_set1_pd(lo);
    const __m128d high = _mm_set1_pd(hi);
    return choose(_mm_cmpgt_pd(x, high), high, choose(_mm_cmpgt_pd(x, low), x, low));
}
} // namespace

void stepBandGainApply(BandGainState& s, const BandGainShared& shared, double bandFactor, StereoSample& band)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d q = _mm_set1_pd(driveOffset(s));

    const __m128d e = _mm_add_pd(maxOf(_mm_loadu_pd(s.levelFollower), _mm_set1_pd(s.commonLevel)), q);

    __m128d p = maxOf(e, zero);
    __m128d f = _mm_loadu_pd(s.gatedFollower);
    const __m128d r = maxOf(_mm_sub_pd(p, f), zero);
    // The gated follower rises at 1.5e-05 when the level is more than 0.1 above it. Otherwise it
    // releases at releaseBase * 0.02 (0.02 for releaseBase 1), cut by 1e-05 while e still exceeds
    // it by more than 0.15. When the level is not more than 0.101 above it, its target shrinks to
    // 1e-05 of the level.
    const double base = shared.releaseBase * 0.02;
    const __m128d k = choose(_mm_cmpgt_pd(_mm_sub_pd(e, f), _mm_set1_pd(0.15)), _mm_set1_pd(base * 1e-05),
                             _mm_set1_pd(base));
    const __m128d rate = choose(_mm_cmpgt_pd(r, _mm_set1_pd(0.1)), _mm_set1_pd(1.5e-05), clampOf(k, 0.0, 0.8));
    p = choose(_mm_cmple_pd(r, _mm_set1_pd(0.101)), _mm_mul_pd(p, _mm_set1_pd(1e-05)), p);
    f = _mm_add_pd(f, _mm_mul_pd(_mm_sub_pd(p, f), rate));
    _mm_storeu_pd(s.gatedFollower, f);

    // After e drops, the gated follower holds the level at up to 0.891251 of itself.
    const __m128d lev = maxOf(e, _mm_mul_pd(_mm_set1_pd(0.891251), f));

    __m128d g = _mm_loadu_pd(s.slowFollower);
    const __m128d u = maxOf(lev, zero);
    const __m128d v = maxOf(_mm_sub_pd(u, g), zero);
    const __m128d slowRate = _mm_set1_pd(4.167e-05);
    // When not rising, the slow follower decays at 4.167e-05 only once u falls to rho times it,
    // and otherwise holds. With rho 0.75 and g 1, u 0.8 holds and u 0.7 decays.
    const __m128d restingRate =
        choose(_mm_cmple_pd(maxOf(_mm_sub_pd(u, _mm_mul_pd(_mm_set1_pd(shared.rho), g)), zero), _mm_set1_pd(0.0001)),
               slowRate, zero);
    const __m128d gRate = choose(_mm_cmpgt_pd(v, _mm_set1_pd(0.0001)), slowRate, restingRate);
    const __m128d target = choose(_mm_cmpgt_pd(v, _mm_set1_pd(0.000101)), u, zero);
    g = _mm_add_pd(g, _mm_mul_pd(_mm_sub_pd(target, g), gRate));
    _mm_storeu_pd(s.slowFollower, g);

    // The 250 Hz one-pole low-pass of the reduction, then the gain.
    const __m128d x = maxOf(lev, _mm_mul_pd(_mm_set1_pd(0.68), g));
    const __m128d w1 = _mm_loadu_pd(s.gainLowPass);
    const __m128d w = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(lowPass250Hz.b), x), _mm_mul_pd(_mm_set1_pd(lowPass250Hz.p), w1));
    _mm_storeu_pd(s.gainLowPass, w);
    // Gain is one minus the sum of the new and previous low-pass states, floored at 0: states 0.3
    // and 0.2 give 0.5.
    const __m128d gain = maxOf(_mm_sub_pd(_mm_set1_pd(1.0), _mm_add_pd(w, w1)), zero);
    _mm_storeu_pd(s.gain, gain);

    // _mm_set_pd takes the high lane first, so left sits in lane 0. The sample is multiplied by
    // the gain and then by the factor, as in the scalar form.
    const __m128d gained = _mm_mul_pd(_mm_mul_pd(_mm_set_pd(band.right, band.left), gain), _mm_set1_pd(bandFactor));
    double out[2];
    _mm_storeu_pd(out, gained);
    band.left = out[0];
    band.right = out[1];
}
#else
void stepBandGainApply(BandGainState& s, const BandGainShared& shared, double bandFactor, StereoSample& band)
{
    const double q = driveOffset(s);
    double* values[2] = { &band.left, &band.right };

    for (int c = 0; c < 2; ++c)
    {
        const double e = std::max(s.levelFollower[c], s.commonLevel) + q;

        double p = std::max(e, 0.0);
        double& f = s.gatedFollower[c];
        const double r = std::max(p - f, 0.0);
        const double base = shared.releaseBase * 0.02;
        const double k = e - f > 0.15 ? base * 1e-05 : base;
        const double rate = r > 0.1 ? 1.5e-05 : clampCore(k, 0.0, 0.8);
        if (r <= 0.101)
            p *= 1e-05;
        f = f + (p - f) * rate;

        const double lev = std::max(e, 0.891251 * f);

        double& g = s.slowFollower[c];
        const double u = std::max(lev, 0.0);
        const double v = std::max(u - g, 0.0);
        double slowRate;
        if (v > 0.0001)
            slowRate = 4.167e-05;
        else
            slowRate = std::max(u - shared.rho * g, 0.0) <= 0.0001 ? 4.167e-05 : 0.0;
        const double target = v > 0.000101 ? u : 0.0;
        g = g + (target - g) * slowRate;

        const double gain = 1.0 - stepOnePoleLowPass(s.gainLowPass[c], std::max(lev, 0.68 * g), lowPass250Hz);
        s.gain[c] = std::max(gain, 0.0);
        *values[c] = *values[c] * s.gain[c] * bandFactor;
    }
}
#endif

// Three first-order all-pass sections in series, each with coefficient 0.2 and one state. It
// returns the largest magnitude among 1.015 times the input and the three outputs. From zero
// state, x 1 gives outputs 0.2, 0.04 and 0.008, so it returns 1.015.
double stepAllpassPeakDetector(double (&z)[3], double x)
{
    const double a = clampCore(0.2, 0.0, 0.999999999);
    const double h = x - a * z[0];
    const double y1 = a * h + z[0];
    z[0] = h;
    const double t = y1 - a * z[1];
    const double y2 = a * t + z[1];
    z[1] = t;
    const double u = y2 - a * z[2];
    const double y3 = a * u + z[2];
    z[2] = u;
    return std::max(std::max(std::fabs(1.015 * x), std::fabs(y1)), std::max(std::fabs(y2), std::fabs(y3)));
}

void stepBandGainDetect(BandGainState& s, Band band, const BandGainShared& shared, double sawState,
                        StereoSample gainedBand)
{
    const BandConstants& constants = bandConstants[band];
    const double q = driveOffset(s);
    const double in[2] = { gainedBand.left, gainedBand.right };

    double x[2];
    double level[2];
#if defined(__SSE2__)
    {
        const auto highPass = [](double (&state)[2], __m128d input, const OnePole& c) {
            const __m128d w1 = _mm_loadu_pd(state);
            const __m128d w = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(c.b), input), _mm_mul_pd(_mm_set1_pd(c.p), w1));
            _mm_storeu_pd(state, w);
            return _mm_sub_pd(w, w1);
        };
        const __m128d input = _mm_loadu_pd(in);
        __m128d d = highPass(s.bandHighPass, input, constants.detectorHighPass);
        if (band == bandLow)
        {
            // For the low band the detector gain falls as densityStep grows: 0 gives 3 after the
            // clamp, and 2 gives 1. Only this band advances lowCheckHighPass, and its 40 Hz output
            // above 0.1 cuts the detector to 0.53.
            d = _mm_mul_pd(_mm_mul_pd(d, _mm_set1_pd(clampCore(4.0 - shared.densityStep * shared.densityStep, 1.0, 3.0))),
                           _mm_set1_pd(0.56234));
            const __m128d check = highPass(s.lowCheckHighPass, input, lowCheckHighPass40Hz);
            d = choose(_mm_cmpgt_pd(check, _mm_set1_pd(0.1)), _mm_mul_pd(d, _mm_set1_pd(0.53)), d);
        }
        d = highPass(s.highPass5Hz, d, highPass5Hz);
        d = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(d, _mm_set1_pd(0.5623413251903491)), _mm_set1_pd(0.6)),
                                  _mm_set1_pd(1.25893)),
                       _mm_set1_pd(constants.divisor * 0.446684 * 1.5));

        // The all-pass peak detector of both channels.
        const __m128d a = _mm_set1_pd(clampCore(0.2, 0.0, 0.999999999));
        const __m128d z0 = _mm_set_pd(s.allpass[1][0], s.allpass[0][0]);
        const __m128d z1 = _mm_set_pd(s.allpass[1][1], s.allpass[0][1]);
        const __m128d z2 = _mm_set_pd(s.allpass[1][2], s.allpass[0][2]);
        const __m128d h = _mm_sub_pd(d, _mm_mul_pd(a, z0));
        const __m128d y1 = _mm_add_pd(_mm_mul_pd(a, h), z0);
        const __m128d t = _mm_sub_pd(y1, _mm_mul_pd(a, z1));
        const __m128d y2 = _mm_add_pd(_mm_mul_pd(a, t), z1);
        const __m128d u = _mm_sub_pd(y2, _mm_mul_pd(a, z2));
        const __m128d y3 = _mm_add_pd(_mm_mul_pd(a, u), z2);
        double lanes[3][2];
        _mm_storeu_pd(lanes[0], h);
        _mm_storeu_pd(lanes[1], t);
        _mm_storeu_pd(lanes[2], u);
        // The vectors hold the states by stage while the state arrays hold them by channel, so h,
        // t and u are transposed back.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 3; ++i)
                s.allpass[c][i] = lanes[i][c];
        const __m128d sign = _mm_set1_pd(-0.0);
        const auto magnitude = [&sign](__m128d v) { return _mm_andnot_pd(sign, v); };
        const __m128d o = maxOf(maxOf(magnitude(_mm_mul_pd(_mm_set1_pd(1.015), d)), magnitude(y1)),
                                maxOf(magnitude(y2), magnitude(y3)));
        double peak[2];
        _mm_storeu_pd(peak, o);
        for (int c = 0; c < 2; ++c)
            // At or below 1 the logarithm is exactly 0 (NaN still goes through log10).
            s.detectorDb[c] = peak[c] <= 1.0 ? 0.0 : 20.0 * std::log10(peak[c]);

        // detectorDb 3 with delta 0.5 gives over 1.0, above 0.5, so sel is 10 and the level is
        // max(1, q) - 0.75q, which is 0.655 for q 0.46. Otherwise the level is 0.25q, at least
        // 3.16e-06.
        const __m128d over = maxOf(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(s.detectorDb), _mm_set1_pd(1.0)),
                                              _mm_set1_pd(shared.delta)),
                                   _mm_set1_pd(0.1));
        const __m128d sel = choose(_mm_cmpgt_pd(over, _mm_set1_pd(0.5)), _mm_set1_pd(10.0), _mm_set1_pd(1e-9));
        const __m128d qq = _mm_set1_pd(q);
        const __m128d lv = maxOf(_mm_sub_pd(maxOf(_mm_mul_pd(_mm_set1_pd(0.1), sel), qq), _mm_mul_pd(_mm_set1_pd(0.75), qq)),
                                 _mm_set1_pd(3.16e-06));
        _mm_storeu_pd(x, over);
        _mm_storeu_pd(level, lv);
    }
#else
    for (int c = 0; c < 2; ++c)
    {
        double d = stepOnePoleHighPass(s.bandHighPass[c], in[c], constants.detectorHighPass);
        if (band == bandLow)
        {
            d = d * clampCore(4.0 - shared.densityStep * shared.densityStep, 1.0, 3.0) * 0.56234;
            if (stepOnePoleHighPass(s.lowCheckHighPass[c], in[c], lowCheckHighPass40Hz) > 0.1)
                d = d * 0.53;
        }
        d = stepOnePoleHighPass(s.highPass5Hz[c], d, highPass5Hz);
        d = d * 0.5623413251903491 * 0.6 * 1.25893 / (constants.divisor * 0.446684 * 1.5);

        const double o = stepAllpassPeakDetector(s.allpass[c], d);
        // At or below 1 the logarithm is exactly 0 (NaN still goes through log10).
        s.detectorDb[c] = o <= 1.0 ? 0.0 : 20.0 * std::log10(o);

        x[c] = std::max((s.detectorDb[c] - 1.0) * shared.delta, 0.1);
        const double sel = x[c] > 0.5 ? 10.0 : 1e-9;
        level[c] = std::max(std::max(0.1 * sel, q) - 0.75 * q, 3.16e-06);
    }
#endif

    // The common level is the louder channel's level through a 2 Hz low-pass; the next apply
    // compares it with each channel's level follower.
    s.commonLevel = stepOnePoleLowPass(s.commonLowPass, std::max(level[0], level[1]), lowPass2Hz);

    double lp[2];
    for (int c = 0; c < 2; ++c)
        lp[c] = stepOnePoleLowPass(s.detectorLowPass[c], level[c], lowPass500Hz);

    // This reads the previous step's overload flags before they are rewritten below, so
    // overloadLevel lags them by one step.
    s.overloadLevel = stepOnePoleLowPass(s.overloadLowPass, std::max(std::max(s.overload[0], s.overload[1]), 0.0001),
                                         lowPass07Hz);
    for (int c = 0; c < 2; ++c)
        s.overload[c] = x[c] > 2.0 ? 10.0 : 1e-9;

    // sawLevel scales the drive tracking's release in updateBandTracking.
    s.sawLevel = stepOnePoleLowPass(s.sawLowPass, sawState > 0.5 ? 1.0 : 0.001, lowPass1Hz);

#if defined(__SSE2__)
    {
        const __m128d zero = _mm_setzero_pd();
        const __m128d lpv = _mm_loadu_pd(lp);
        __m128d e = _mm_loadu_pd(s.levelFollower);
        __m128d sf = _mm_loadu_pd(s.secondaryFollower);
        const __m128d d = maxOf(_mm_sub_pd(lpv, e), zero);

        // The secondary follower jumps straight to five times the rise when that exceeds it by
        // more than 0.1, and otherwise drifts at 0.0005. Above 1 it slows the level follower's
        // release from 5e-05 to 5e-07. A rise d of 0.3 from sf 0 sets sf to 1.5.
        __m128d t = _mm_mul_pd(_mm_set1_pd(5.0), d);
        t = choose(_mm_cmple_pd(maxOf(_mm_sub_pd(t, sf), zero), _mm_set1_pd(0.101)), _mm_mul_pd(t, _mm_set1_pd(1e-05)), t);
        const __m128d rise = _mm_sub_pd(t, sf);
        sf = _mm_add_pd(sf, _mm_mul_pd(rise, choose(_mm_cmpgt_pd(rise, _mm_set1_pd(0.1)), _mm_set1_pd(1.0),
                                                      _mm_set1_pd(0.0005))));

        // The level follower targets the smoothed level only while that stands more than 0.1 above
        // it, and releases toward 0 otherwise.
        const __m128d target = choose(_mm_cmpgt_pd(d, _mm_set1_pd(0.1)), lpv, zero);
        const __m128d rate = choose(_mm_cmpgt_pd(_mm_sub_pd(target, e), _mm_set1_pd(0.1)), _mm_set1_pd(constants.attack),
                                    choose(_mm_cmple_pd(sf, _mm_set1_pd(1.0)), _mm_set1_pd(5e-05), _mm_set1_pd(5e-07)));
        // E is read only before this point in the step, so updating it here is
        // the same as updating it at the end of the step.
        e = _mm_add_pd(e, _mm_mul_pd(_mm_sub_pd(target, e), rate));
        _mm_storeu_pd(s.levelFollower, e);
        _mm_storeu_pd(s.secondaryFollower, sf);
    }
#else
    for (int c = 0; c < 2; ++c)
    {
        double& e = s.levelFollower[c];
        double& sf = s.secondaryFollower[c];
        const double d = std::max(lp[c] - e, 0.0);

        double t = 5.0 * d;
        if (std::max(t - sf, 0.0) <= 0.101)
            t *= 1e-05;
        sf = sf + (t - sf) * (t - sf > 0.1 ? 1.0 : 0.0005);

        const double target = d > 0.1 ? lp[c] : 0.0;
        double rate;
        if (target - e > 0.1)
            rate = constants.attack;
        else
            rate = sf <= 1.0 ? 5e-05 : 5e-07;
        // E is read only before this point in the step, so updating it here is
        // the same as updating it at the end of the step.
        e = e + (target - e) * rate;
    }
#endif
}

void updateBandTracking(BandGainState& s, Band band, const BandGainShared& shared, double gateOpen,
                        double trackingMax)
{
    // overloadLevel at its 0.0001 floor gives w 1, and a sustained overload near 10 gives w 350,
    // so speed is trackingWeight * 3.5e-06 * w.
    const double w = clampCore(35.0 * s.overloadLevel, 1.0, 2000.0);
    const double speed = bandConstants[band].trackingWeight * 0.0035 * w * 0.001;

    // The target is 10 when either channel's peak is above 0.6 dB, and 1e-9 otherwise.
    const double over = std::max(std::max(s.detectorDb[0] - 0.1, 0.1), std::max(s.detectorDb[1] - 0.1, 0.1));
    const double target = over > 0.5 ? 10.0 : 1e-9;

    double& sTrack = s.driveTracking;
    const double z = std::max(target, 0.0);
    const double wGap = std::max(z - sTrack, 0.0);
    double rate;
    if (wGap > 0.1)
    {
        rate = clampCore(speed, 0.0, 1.0);
    }
    else
    {
        // Tracking releases only while the gate is open and tracking stands above releaseFloor.
        // The previous call set releaseFloor to its trackingMax minus 0.01, and it is raised here
        // to at least 0.0001. The release rate is sawLevel times 0.025 * releaseBase, clamped to
        // [0, 0.8].
        s.releaseFloor = std::max(s.releaseFloor, 0.0001);
        const double release = gateOpen != 0.0 && sTrack > s.releaseFloor ? s.sawLevel : 0.0;
        rate = release * clampCore(0.025 * shared.releaseBase, 0.0, 0.8);
    }
    sTrack = sTrack + ((wGap > 0.1 ? z : 0.0) - sTrack) * rate;

    double& p = s.driveComplement;
    // The complement chases what 0.92 times tracking leaves of the target: target 10 with tracking
    // 0 aims it at 10. It rises at the speed and falls at 2 * releaseBase clamped to [0, 0.8].
    double xc = std::max(target - 0.92 * sTrack, 0.0);
    const double y = std::max(xc - p, 0.0);
    const double pRate = y > 0.1 ? clampCore(speed, 0.0, 1.0) : clampCore(2.0 * shared.releaseBase, 0.0, 0.8);
    if (y <= 0.101)
        xc *= 1e-05;
    p = p + (xc - p) * pRate;

    s.releaseFloor = trackingMax - 0.01;
}

} // namespace tarsine
