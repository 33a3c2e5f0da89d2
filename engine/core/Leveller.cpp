#include "engine/core/Leveller.h"

#include "engine/core/BlockPipeline.h"
#include "engine/core/MeterValues.h"
#include "engine/core/StereoLanes.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
constexpr GainSection highPass350 { 0.9681229787301855, -2.0, 1.0, -1.9352295547066953, 0.9372623602140466 };
constexpr GainSection highPass5 { 0.9995373067694788, -2.0, 1.0, -1.9990743994539206, 0.9990748276239947 };
constexpr GainSection lowPass8 { 2.7395279609073424e-07, 2.0, 1.0, -1.9985190392909893, 0.9985201351021736 };
constexpr GainSection lowPass4 { 6.851355141325679e-08, 2.0, 1.0, -1.9992595195441227, 0.9992597935983283 };
constexpr GainSection lowPass1 { 4.2832859984208745e-09, 2.0, 1.0, -1.9998148798781052, 0.9998148970112494 };

constexpr OnePole lowPass60 { 0.003911649911246544, 0.9921767001775068 };
constexpr OnePole lowPass3 { 0.00019631099779788275, 0.9996073780044044 };
constexpr OnePole lowPass033 { 2.1597983013842977e-05, 0.9999568040339722 };

constexpr double peakingCentre = 3000.0;
constexpr double peakingGainDb = 0.3;
constexpr double peakingBandwidth = 2500.0;

constexpr int chunkLength = 64;

// clampCore(x, lo, hi) for lo < hi: the same selections as hi where hi < max(x, lo), otherwise
// max(x, lo) (lo where x > lo fails, NaN included), taken as a maxsd and a minsd, which the
// compiler would otherwise leave as branches on the data.
inline double clampOrdered(double x, double lo, double hi)
{
#if defined(__SSE2__)
    const __m128d atLeastLo = _mm_max_sd(_mm_set_sd(x), _mm_set_sd(lo));
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(hi), atLeastLo));
#else
    const double atLeastLo = x > lo ? x : lo;
    return hi < atLeastLo ? hi : atLeastLo;
#endif
}

// Level of one half-wave above a small floor; it moves only on clear rises. Where the rise
// max(v - follower, 0) is at most 0.0001, v counts as 0, whose floor is 1e-05: the rise itself
// decides that (below 0 both are at most 0.0001, and for a NaN neither comparison holds), and
// the floored v is worked out off the follower's recursion.
void followHalfWave(lanes::Pair& follower, lanes::Pair u)
{
    using namespace lanes;
    const Pair v = max(abs(u) - 0.01, splat(0.0));
    const Pair floored = max(v, splat(1e-05));
    const Pair target = v - follower <= 0.0001 ? splat(1e-05) : floored;
    follower += 0.0003 * (target - follower);
}

// transposedBiquad for the K-weighting's high-pass, whose b0 and b2 are 1: 1 x v is v bit for
// bit, so those two products are the input itself.
static_assert(kWeightingHighPass.b0 == 1.0 && kWeightingHighPass.b2 == 1.0, "the high-pass's outer taps are 1");
inline lanes::Pair kWeightingHighPassStep(lanes::SectionPair& s, lanes::Pair x)
{
    constexpr Biquad c = kWeightingHighPass;
    const lanes::Pair y = x + s.w1;
    s.w1 = c.b1 * x + s.w2 - c.a1 * y;
    s.w2 = x - c.a2 * y;
    return y;
}

// Two sections with coefficients of their own, one in each lane, each lane with the
// operations of stepGainSection in its order.
struct LaneSections
{
    lanes::Pair g;
    lanes::Pair c1;
    lanes::Pair c2;
    lanes::Pair a1;
    lanes::Pair a2;
};

inline lanes::Pair gainSections(lanes::SectionPair& s, lanes::Pair x, const LaneSections& c)
{
    const lanes::Pair w = c.g * x - c.a1 * s.w1 - c.a2 * s.w2;
    const lanes::Pair y = w + c.c1 * s.w1 + c.c2 * s.w2;
    s.w2 = s.w1;
    s.w1 = w;
    return y;
}

// The stereo weight and the reduction of each sample of a run, in passes over the run; each
// pass keeps its own states in sample order. The weight and the reduction share no state and
// neither reads the other, so each pass of one runs with a pass of the other, where the
// processor overlaps their recursions.
// weightInput: the staged pairs, high-passed at 350 Hz; reductionInput: the staged pairs with
// the start-up level, scaled by 0.6 and high-passed at 5 Hz.
void weightsAndReductions(LevellerState& state, const lanes::Pair* weightInput, const lanes::Pair* reductionInput,
                          int count, LevellerOutput* out)
{
    using namespace lanes;

    // The weight's width measure of each sample, with the reduction's input K-weighted, tilted
    // and peaked. The filters' redesign checks find nothing to do after the first sample at one
    // rate and one set of tunables, so they run once for the run.
    double mid[chunkLength];
    double sideTerm[chunkLength];
    double midTerm[chunkLength];
    double q[chunkLength][2];
    {
        KWeightingFilter& f = state.kWeighting;
        prepareKWeightingFilter(f, 48000.0);
        ParametricEq& eq = state.peakingFilter;
        updateParametricEqTunables(eq, peakingCentre, peakingGainDb, peakingBandwidth);
        double n = state.normFollower;
        SectionPair stage1 = load(f.stage1State);
        SectionPair stage2 = load(f.stage2State);
        Pair smooth = load(state.lowPass60);
        Pair previous = load(state.previousKWeighted);
        SectionPair peaking = { Pair { eq.states[0].w1, eq.states[1].w1 }, Pair { eq.states[0].w2, eq.states[1].w2 } };
        // The chain runs at 48 kHz only, where the K-weighting's design is the published stages
        // with unit gains: its products by 1 are the values themselves, so they are left out.
        for (int i = 0; i < count; ++i)
        {
            const Pair h = weightInput[i];
            const double peak = std::max(std::max(std::fabs(5.0 * h[1]), std::fabs(5.0 * h[0])), 0.05);
#if defined(__SSE2__)
            // The two selections as masks: the comparison of peak with its follower flips with
            // the programme, where a branch on it is mispredicted. The follower starts at 0 and
            // only moves part of the way to a peak of at least 0.05, so it is never below 0 and
            // at most one of the two holds: the sum of the two terms is the one that holds (or
            // +0), which an or gives in a step of the recursion shorter than an add's.
            const __m128d peakV = _mm_set_sd(peak);
            const __m128d rising = _mm_and_pd(_mm_cmplt_sd(_mm_set_sd(n), peakV), _mm_set_sd(0.01));
            const __m128d falling = _mm_and_pd(_mm_cmplt_sd(peakV, _mm_set_sd(0.25 * n)), _mm_set_sd(5e-06));
            const double rate = _mm_cvtsd_f64(_mm_or_pd(rising, falling));
#else
            const double rate = (peak > n ? 0.01 : 0.0) + (peak < 0.25 * n ? 5e-06 : 0.0);
#endif
            n += (peak - n) * rate;
            // Both channels' divisions in one.
            const Pair lr = h / splat(0.5 * n);
            const double l = lr[0];
            const double r = lr[1];
            mid[i] = std::fabs(r + l);
            sideTerm[i] = std::max(std::fabs(r - l), 0.001) * 1.99526;
            midTerm[i] = std::max(mid[i], 0.001);

            const Pair kw = kWeightingHighPassStep(stage2, transposedBiquad(stage1, reductionInput[i], kWeightingShelf));
            const Pair s = onePoleLowPass(smooth, kw, lowPass60);
            const Pair tilted = 0.87 * s + (previous - s);
            previous = kw; // read again only on the next sample
            store(q[i], transposedBiquad(peaking, tilted, eq.coefficients));
        }
        state.normFollower = n;
        store(f.stage1State, stage1);
        store(f.stage2State, stage2);
        store(state.lowPass60, smooth);
        store(state.previousKWeighted, previous);
        for (int c = 0; c < 2; ++c)
            eq.states[c] = SectionState { peaking.w1[c], peaking.w2[c] };
    }
    double ratio[chunkLength];
    divideInPairs(sideTerm, midTerm, ratio, count);
    for (int i = 0; i < count; ++i)
        ratio[i] = clampOrdered(ratio[i], 0.707, 1.2);

    // The weight's low-passes and width follower, with the reduction's half-wave levels.
    double weight[chunkLength];
    double level[chunkLength][2];
    {
        // The 8 Hz and the first 4 Hz low-pass take the same input: one in each lane.
        const LaneSections lowPass8And4 { { lowPass8.g, lowPass4.g },
                                          { lowPass8.c1, lowPass4.c1 },
                                          { lowPass8.c2, lowPass4.c2 },
                                          { lowPass8.a1, lowPass4.a1 },
                                          { lowPass8.a2, lowPass4.a2 } };
        SectionPair lowPass8And4State { { state.lowPass8.w1, state.lowPass4.w1 },
                                        { state.lowPass8.w2, state.lowPass4.w2 } };
        SectionState lowPass1State = state.lowPass1;
        SectionState lowPass4SecondState = state.lowPass4Second;
        double width = state.widthFollower;
        Pair positive = load(state.positiveFollower);
        Pair negative = load(state.negativeFollower);
        Pair asymmetry = load(state.asymmetryLowPass);
        for (int i = 0; i < count; ++i)
        {
            const Pair ab = gainSections(lowPass8And4State, splat(ratio[i]), lowPass8And4);
            const double a = ab[0];
            const double b = ab[1];
            const double g = stepGainSection(lowPass1State, mid[i], lowPass1);
            // Near silence the width measure holds.
            const double held = g <= 0.1 ? width : ratio[i];
            width += 4.17e-05 * (held - width);
            const double c = stepGainSection(lowPass4SecondState, std::max(b, width), lowPass4);
            weight[i] = clampOrdered(std::max(a, c), 0.794328, 1.0);

            const Pair x = load(q[i]);
            followHalfWave(positive, max(x, splat(0.0)));
            followHalfWave(negative, min(x, splat(0.0)));
            const Pair asym = onePoleLowPass(asymmetry, positive - negative, lowPass3);
            store(level[i], abs((abs(asym) + 1.0) * x * 5.888));
        }
        state.lowPass8 = SectionState { lowPass8And4State.w1[0], lowPass8And4State.w2[0] };
        state.lowPass4 = SectionState { lowPass8And4State.w1[1], lowPass8And4State.w2[1] };
        state.lowPass1 = lowPass1State;
        state.lowPass4Second = lowPass4SecondState;
        state.widthFollower = width;
        store(state.positiveFollower, positive);
        store(state.negativeFollower, negative);
        store(state.asymmetryLowPass, asymmetry);
    }

    // The reduction's followers, and the outputs. The followers are held in locals: the outputs
    // are written through a pointer the compiler cannot tell apart from the state.
    double inverseWeight[chunkLength];
    reciprocalsInPairs(weight, inverseWeight, count);
    double loud = state.loudFollower;
    double slow = state.loudSlowFollower;
    double e = state.excessFollower;
    double r = state.reductionTracker;
    double reductionSlow = state.reductionSlow;
    double meter = state.meterLowPass;
    for (int i = 0; i < count; ++i)
    {
        loud += 0.00048 * (std::max(level[i][0], level[i][1]) - loud);

        double x = std::max(loud * 20.0 * 0.316228, 0.0);
        const double delta = std::max(x - slow, 0.0);
        const double slowRate = delta > 0.0001 ? 0.0005952 : 2.778e-06;
        if (delta <= 0.000101)
            x = 0.0;
        slow += (x - slow) * slowRate;
        const double t = std::max(slow, 0.00199526);

        // Each channel's excess over 1.5 as one maxpd: the level crosses 1.5 with the programme,
        // where a branch on it is mispredicted.
        const lanes::Pair excess = lanes::max(lanes::load(level[i]) - 1.5, lanes::splat(0.0));
        e += 0.0001 * (excess[1] + excess[0] - e);

        double a;
        if (loud * 20.0 > t)
        {
            r += 4e-05 * (e - r);
            a = r;
        }
        else
        {
            r += 4e-05 * (0.955 * r - r);
            a = reductionSlow;
        }
        reductionSlow += 1.5e-05 * (a - reductionSlow);

        LevellerOutput& o = out[i];
        o.stereoWeight = weight[i];
        o.levelerReduction = std::max(0.5 * std::max(std::max(0.89 * e, r), reductionSlow) - 0.16, 1e-10);
        o.meterValue = stepOnePoleLowPass(meter, o.levelerReduction + 1.0, lowPass033);
        o.divisor = inverseWeight[i] - 1.0 + (o.levelerReduction + 1.0);
    }
    state.loudFollower = loud;
    state.loudSlowFollower = slow;
    state.excessFollower = e;
    state.reductionTracker = r;
    state.reductionSlow = reductionSlow;
    state.meterLowPass = meter;
}
} // namespace

void initialiseLeveller(LevellerState& state)
{
    state.normFollower = 0.0;
    state.widthFollower = 0.0;
    setupKWeightingFilter(state.kWeighting, 48000.0);
    setupParametricEq(state.peakingFilter, peakingCentre, peakingGainDb, peakingBandwidth);
    for (int c = 0; c < 2; ++c)
        state.positiveFollower[c] = state.negativeFollower[c] = 0.0;
    state.loudFollower = 0.0;
    state.loudSlowFollower = 0.0;
    state.excessFollower = 0.0;
    state.reductionTracker = 0.0;
    state.reductionSlow = 0.0;
}

LevellerOutput stepLeveler(LevellerState& state, const double (&staged)[2], const double (&stagedWithStartUp)[2])
{
    LevellerOutput out {};
    stepLevelerBlock(state, &staged, &stagedWithStartUp, 1, &out);
    return out;
}

namespace
{
void stepLevelerBlockBody(LevellerState& state, const double (*staged)[2], const double (*stagedWithStartUp)[2],
                          int count, LevellerOutput* out)
{
    // The stereo weight and the reduction share no state and neither reads the other.
    for (int start = 0; start < count; start += chunkLength)
    {
        const int length = std::min(chunkLength, count - start);
        // The two high-passes in one pass, so that their recursions overlap.
        lanes::Pair weightInput[chunkLength];
        lanes::Pair reductionInput[chunkLength];
        {
            using namespace lanes;
            SectionPair hp350 = load(state.highPass350);
            SectionPair hp5 = load(state.highPass5);
            for (int i = 0; i < length; ++i)
            {
                weightInput[i] = gainSection(hp350, load(staged[start + i]), highPass350);
                reductionInput[i] = gainSection(hp5, 0.6 * load(stagedWithStartUp[start + i]), highPass5);
            }
            store(state.highPass350, hp350);
            store(state.highPass5, hp5);
        }
        weightsAndReductions(state, weightInput, reductionInput, length, out + start);
    }
}
} // namespace

void levelerMeterGains(const LevellerOutput* out, int count, double* gains)
{
    int i = 0;
#if defined(__SSE2__)
    // Two samples at a time, one division for both. std::max(v, 1) is maxpd(1, v), std::min(q, 1)
    // is minpd(1, q), and the clamp to [-0.0001, 1] is minpd(1, maxpd(x, -0.0001)), each bit for bit.
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d lowest = _mm_set1_pd(-0.0001);
    for (; i + 2 <= count; i += 2)
    {
        const __m128d value = _mm_set_pd(out[i + 1].meterValue, out[i].meterValue);
        const __m128d quotient = _mm_div_pd(one, _mm_max_pd(one, value));
        _mm_storeu_pd(gains + i, _mm_min_pd(one, _mm_max_pd(_mm_min_pd(one, quotient), lowest)));
    }
#endif
    for (; i < count; ++i)
        gains[i] = levelerMeterGain(out[i].meterValue);
}

void stepLevelerBlock(LevellerState& state, const double (*staged)[2], const double (*stagedWithStartUp)[2], int count,
                      LevellerOutput* out)
{
    runForThisProcessor([&] { stepLevelerBlockBody(state, staged, stagedWithStartUp, count, out); });
}

} // namespace tarsine
