#include "engine/core/BandComputers.h"
#include "engine/core/InstructionSetChoice.h"
#include "engine/core/KWeighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarsine
{

namespace
{
constexpr int numLanes = 2 * numBands;

// The four computers' states by lane (lane = 2 * band + channel), and a band's own values
// (its common level, drive tracking, the filters of its shared levels) by band.
struct BandLanes
{
    // By lane.
    alignas(32) double levelFollower[numLanes];
    alignas(32) double gatedFollower[numLanes];
    alignas(32) double slowFollower[numLanes];
    alignas(32) double secondaryFollower[numLanes];
    alignas(32) double overload[numLanes];
    alignas(32) double allpass0[numLanes];
    alignas(32) double allpass1[numLanes];
    alignas(32) double allpass2[numLanes];
    alignas(32) double gainLowPass[numLanes];
    alignas(32) double bandHighPass[numLanes];
    alignas(32) double lowCheckHighPass[numLanes];
    alignas(32) double highPass5Hz[numLanes];
    alignas(32) double detectorLowPass[numLanes];
    alignas(32) double gain[numLanes];
    alignas(32) double detectorDb[numLanes];

    // By band.
    alignas(32) double commonLevel[numBands];
    alignas(32) double driveTracking[numBands];
    alignas(32) double driveComplement[numBands];
    alignas(32) double releaseFloor[numBands];
    alignas(32) double commonLowPass[numBands];
    alignas(32) double overloadLowPass[numBands];
    alignas(32) double sawLowPass[numBands];
    alignas(32) double overloadLevel[numBands];
    alignas(32) double sawLevel[numBands];

    // Each lane's or band's constants.
    alignas(32) double detectorHighPassB[numLanes];
    alignas(32) double detectorHighPassP[numLanes];
    alignas(32) double detectorDivisor[numLanes];
    alignas(32) double attack[numLanes];
    alignas(32) double trackingSpeed[numBands];
};

void gather(const BandGainState (&computers)[numBands], BandLanes& L)
{
    for (int b = 0; b < numBands; ++b)
    {
        const BandGainState& s = computers[b];
        const bandgain::BandConstants& constants = bandgain::bandConstants[b];
        for (int c = 0; c < 2; ++c)
        {
            const int j = 2 * b + c;
            L.levelFollower[j] = s.levelFollower[c];
            L.gatedFollower[j] = s.gatedFollower[c];
            L.slowFollower[j] = s.slowFollower[c];
            L.secondaryFollower[j] = s.secondaryFollower[c];
            L.overload[j] = s.overload[c];
            L.allpass0[j] = s.allpass[c][0];
            L.allpass1[j] = s.allpass[c][1];
            L.allpass2[j] = s.allpass[c][2];
            L.gainLowPass[j] = s.gainLowPass[c];
            L.bandHighPass[j] = s.bandHighPass[c];
            L.lowCheckHighPass[j] = s.lowCheckHighPass[c];
            L.highPass5Hz[j] = s.highPass5Hz[c];
            L.detectorLowPass[j] = s.detectorLowPass[c];
            L.gain[j] = s.gain[c];
            L.detectorDb[j] = s.detectorDb[c];

            L.detectorHighPassB[j] = constants.detectorHighPass.b;
            L.detectorHighPassP[j] = constants.detectorHighPass.p;
            L.detectorDivisor[j] = constants.divisor * 0.446684 * 1.5;
            L.attack[j] = constants.attack;
        }
        L.commonLevel[b] = s.commonLevel;
        L.driveTracking[b] = s.driveTracking;
        L.driveComplement[b] = s.driveComplement;
        L.releaseFloor[b] = s.releaseFloor;
        L.commonLowPass[b] = s.commonLowPass;
        L.overloadLowPass[b] = s.overloadLowPass;
        L.sawLowPass[b] = s.sawLowPass;
        L.overloadLevel[b] = s.overloadLevel;
        L.sawLevel[b] = s.sawLevel;
        L.trackingSpeed[b] = constants.trackingWeight * 0.0035;
    }
}

void scatter(const BandLanes& L, BandGainState (&computers)[numBands])
{
    for (int b = 0; b < numBands; ++b)
    {
        BandGainState& s = computers[b];
        for (int c = 0; c < 2; ++c)
        {
            const int j = 2 * b + c;
            s.levelFollower[c] = L.levelFollower[j];
            s.gatedFollower[c] = L.gatedFollower[j];
            s.slowFollower[c] = L.slowFollower[j];
            s.secondaryFollower[c] = L.secondaryFollower[j];
            s.overload[c] = L.overload[j];
            s.allpass[c][0] = L.allpass0[j];
            s.allpass[c][1] = L.allpass1[j];
            s.allpass[c][2] = L.allpass2[j];
            s.gainLowPass[c] = L.gainLowPass[j];
            s.bandHighPass[c] = L.bandHighPass[j];
            if (b == bandLow)
                s.lowCheckHighPass[c] = L.lowCheckHighPass[j];
            s.highPass5Hz[c] = L.highPass5Hz[j];
            s.detectorLowPass[c] = L.detectorLowPass[j];
            s.gain[c] = L.gain[j];
            s.detectorDb[c] = L.detectorDb[j];
        }
        s.commonLevel = L.commonLevel[b];
        s.driveTracking = L.driveTracking[b];
        s.driveComplement = L.driveComplement[b];
        s.releaseFloor = L.releaseFloor[b];
        s.commonLowPass = L.commonLowPass[b];
        s.overloadLowPass = L.overloadLowPass[b];
        s.sawLowPass = L.sawLowPass[b];
        s.overloadLevel = L.overloadLevel[b];
        s.sawLevel = L.sawLevel[b];
    }
}

// Each instruction set's lane primitives for BandComputerLanes.inc: maxOrSecond(a, b) is
// (a > b ? a : b) and minOrSecond(a, b) is (a < b ? a : b), each returning its second
// operand when either is not a number or both are zero, as one maxpd or minpd; signMask
// gathers the lanes' sign bits (the lanes of a comparison that holds), lane 0 lowest.
namespace sse2
{
typedef double V __attribute__((vector_size(16)));
typedef V Pair; // one band's two channels
#if defined(__x86_64__) || defined(__i386__)
inline V maxOrSecond(V a, V b)
{
    return __builtin_ia32_maxpd(a, b);
}

inline V minOrSecond(V a, V b)
{
    return __builtin_ia32_minpd(a, b);
}

inline int signMask(V x)
{
    return __builtin_ia32_movmskpd(x);
}
#else
inline V maxOrSecond(V a, V b)
{
    return a > b ? a : b;
}

inline V minOrSecond(V a, V b)
{
    return a < b ? a : b;
}

inline int signMask(V x)
{
    int bits = 0;
    for (int i = 0; i < 2; ++i)
        bits |= std::signbit(x[i]) ? 1 << i : 0;
    return bits;
}
#endif

inline V broadcast(double x)
{
    return V { x, x };
}

// The channel pair in half h of a vector, and a vector with its first pair replaced: the
// vector is one pair here.
inline Pair halfOf(V v, int)
{
    return v;
}

inline V withFirstPair(V, Pair p)
{
    return p;
}
#include "engine/core/BandComputerLanes.inc"
} // namespace sse2

#if defined(__x86_64__) || defined(__i386__)
#define TARSINE_BAND_LANES_AVX 1
// Compiled for AVX only here, and run only where the processor has it. The functions in
// this namespace have internal linkage, so no AVX code can stand in for a shared inline
// function elsewhere. AVX brings no fused multiply-add; the core forbids contraction anyway.
#pragma GCC push_options
#pragma GCC target("avx")
namespace avx
{
typedef double V __attribute__((vector_size(32)));
typedef double Pair __attribute__((vector_size(16)));
inline V maxOrSecond(V a, V b)
{
    return __builtin_ia32_maxpd256(a, b);
}

inline Pair maxOrSecond(Pair a, Pair b)
{
    return __builtin_ia32_maxpd(a, b);
}

inline V minOrSecond(V a, V b)
{
    return __builtin_ia32_minpd256(a, b);
}

inline int signMask(V x)
{
    return __builtin_ia32_movmskpd256(x);
}

// One value in every lane: the pair inserted as the upper half, a single instruction where
// the compiler's own broadcast from a register crosses the halves with a slow permutation.
inline V broadcast(double x)
{
    const Pair p = { x, x };
    return __builtin_ia32_vinsertf128_pd256(__builtin_ia32_pd256_pd(p), p, 1);
}

inline Pair halfOf(V v, int h)
{
    return h == 0 ? __builtin_ia32_pd_pd256(v) : __builtin_ia32_vextractf128_pd256(v, 1);
}

inline V withFirstPair(V v, Pair p)
{
    return __builtin_ia32_vinsertf128_pd256(v, p, 0);
}
#include "engine/core/BandComputerLanes.inc"
} // namespace avx
#pragma GCC pop_options
#endif
} // namespace

bool bandComputersHaveAvx()
{
#if defined(TARSINE_BAND_LANES_AVX)
    return avxFormsInUse();
#else
    return false;
#endif
}

void stepBandComputers(BandGainState (&computers)[numBands], BandLevelsState& levels, const BandComputerInputs& in,
                       int count, BandComputerOutputs& out, BandLaneSet lanes)
{
    BandLanes L;
    gather(computers, L);
    const bool useAvx = lanes != BandLaneSet::sse2 && bandComputersHaveAvx();
#if defined(TARSINE_BAND_LANES_AVX)
    if (useAvx)
        avx::runLanes(L, levels, in, count, out);
    else
        sse2::runLanes(L, levels, in, count, out);
#else
    (void) useAvx;
    sse2::runLanes(L, levels, in, count, out);
#endif
    scatter(L, computers);
}

void stepBandLimitRatios(BandFeedbackState& s, const double (*bandPeak)[numBands], const double* detailSwitch,
                         int count, double (*ratioBefore)[numBands], BandLaneSet lanes)
{
#if defined(TARSINE_BAND_LANES_AVX)
    if (lanes != BandLaneSet::sse2 && bandComputersHaveAvx())
        avx::limitRatioLanes(s, bandPeak, detailSwitch, count, ratioBefore);
    else
        sse2::limitRatioLanes(s, bandPeak, detailSwitch, count, ratioBefore);
#else
    (void) lanes;
    sse2::limitRatioLanes(s, bandPeak, detailSwitch, count, ratioBefore);
#endif
}

void stepBandActivityLevelsOverBlock(BandLevelsState& s, const double (*bandPeak)[numBands], const double* noiseDraw,
                                     const double* aboveFloor, int count, double* releaseBase, double* activityRatio,
                                     BandLaneSet lanes)
{
#if defined(TARSINE_BAND_LANES_AVX)
    if (lanes != BandLaneSet::sse2 && bandComputersHaveAvx())
        avx::activityLanes(s, bandPeak, noiseDraw, aboveFloor, count, releaseBase, activityRatio);
    else
        sse2::activityLanes(s, bandPeak, noiseDraw, aboveFloor, count, releaseBase, activityRatio);
#else
    (void) lanes;
    sse2::activityLanes(s, bandPeak, noiseDraw, aboveFloor, count, releaseBase, activityRatio);
#endif
}

void stepBandLimitRatiosAndActivityLevels(BandFeedbackState& feedback, const double (*bandPeak)[numBands],
                                          const double* detailSwitch, double (*ratioBefore)[numBands],
                                          BandLevelsState& levels, const double* noiseDraw, const double* aboveFloor,
                                          int count, double* releaseBase, double* activityRatio, BandLaneSet lanes)
{
#if defined(TARSINE_BAND_LANES_AVX)
    if (lanes != BandLaneSet::sse2 && bandComputersHaveAvx())
        avx::ratioAndActivityLanes(feedback, detailSwitch, ratioBefore, levels, bandPeak, noiseDraw, aboveFloor, count,
                                   releaseBase, activityRatio);
    else
        sse2::ratioAndActivityLanes(feedback, detailSwitch, ratioBefore, levels, bandPeak, noiseDraw, aboveFloor,
                                    count, releaseBase, activityRatio);
#else
    (void) lanes;
    sse2::ratioAndActivityLanes(feedback, detailSwitch, ratioBefore, levels, bandPeak, noiseDraw, aboveFloor, count,
                                releaseBase, activityRatio);
#endif
}

} // namespace tarsine
