#include "engine/core/LimiterSideChain.h"

#include "engine/core/BlockPipeline.h"
#include "engine/core/EllipticSections.h"
#include "engine/core/StereoLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarsine
{

namespace
{
constexpr auto lowPass19k = ellipticSections(generated::limiterLowPass19k);
constexpr auto pairedLowPass19k = pairedSections(lowPass19k.sections);
constexpr GainSection lowPass300[1] = { { 0.00037506961629696616, 2.0, 1.0, -1.9444776577670937, 0.9459779362322814 } };
constexpr GainSection lowPass5k5[1] = { { 0.08462538225744402, 2.0, 1.0, -1.0255429036851946, 0.3640444327149709 } };
constexpr OnePole startRamp02Hz { 1.308979804564937e-05, 0.9999738204039087 };

constexpr double allpassCoefficient = 0.035;

constexpr int chunkLength = 64;

// The reduction a peak of the dispersed signal requires.
inline lanes::Pair requiredReduction(lanes::Pair peak)
{
    return lanes::max(peak * 2.113489039836647 - 1.0592537251772889, lanes::splat(1e-5));
}

void stageChunk(LimiterSideChainState& state, const double (*input)[2], const double* startUpLevel, int count,
                double (*staged)[2], double (*stagedWithStartUp)[2])
{
    using namespace lanes;
    double lp[chunkLength][2];
    for (int i = 0; i < count; ++i)
    {
        lp[i][0] = input[i][0];
        lp[i][1] = input[i][1];
    }
    runGainCascade(state.lowPass19k, pairedLowPass19k, lp, count);
    // The start ramp's recursion in the same pass as the staging it scales.
    double ramp = state.startRamp;
    const auto stage = [&](int i, double rampC) {
        const double mp = std::max(startUpLevel[i], 0.025);
        const Pair p = 0.316228 * 3.16228 * load(lp[i]) * rampC * 1.7782794100389228;
        store(staged[i], p);
        store(stagedWithStartUp[i], p * mp);
    };
    if (startRamp02Hz.b * 1.0 + startRamp02Hz.p * ramp == ramp)
    {
        // The ramp has reached its fixed point (about 21 s after a reset): a step leaves its
        // state as it is and gives the state twice, the same for every sample from now on.
        const double rampC = std::max(ramp + ramp, 0.001);
        for (int i = 0; i < count; ++i)
            stage(i, rampC);
    }
    else
        for (int i = 0; i < count; ++i)
            stage(i, std::max(stepOnePoleLowPass(ramp, 1.0, startRamp02Hz), 0.001));
    state.startRamp = ramp;
}

template <int G>
void runAllpassWavefront(StereoAllpassBlockState* blocks, lanes::Pair* u, lanes::Pair* peak, int count)
{
    using namespace lanes;
    const Pair k = splat(allpassCoefficient);
    AllpassRegisters<Pair> r[static_cast<std::size_t>(G)];
    for (int b = 0; b < G; ++b)
        r[b] = allpassRegisters(load(blocks[b].p), load(blocks[b].q), k);
    const auto step = [&](int block, int i) {
        u[i] = allpassBlock(r[block], u[i], k);
        peak[i] = max(peak[i], abs(u[i]));
    };
    const int steps = count + G - 1;
    int t = 0;
    // Filling: until every block has a sample.
    for (; t < std::min(G - 1, count); ++t)
        for (int b = 0; b <= t; ++b)
            step(b, t - b);
    if (t < count)
    {
        // In step: in[b] and peakIn[b] are the sample block b takes next, as block b - 1 left it.
        Pair in[static_cast<std::size_t>(G)];
        Pair peakIn[static_cast<std::size_t>(G)];
        for (int b = 1; b < G; ++b)
        {
            in[b] = u[t - b];
            peakIn[b] = peak[t - b];
        }
        for (; t < count; ++t)
        {
            in[0] = u[t];
            peakIn[0] = peak[t];
            // The last block first, so each block takes its input before the one before replaces it.
            for (int b = G - 1; b >= 0; --b)
            {
                const Pair y = allpassBlock(r[b], in[b], k);
                const Pair m = max(peakIn[b], abs(y));
                if (b == G - 1)
                {
                    u[t - b] = y;
                    peak[t - b] = m;
                }
                else
                {
                    in[b + 1] = y;
                    peakIn[b + 1] = m;
                }
            }
        }
        for (int b = 1; b < G; ++b)
        {
            u[count - b] = in[b];
            peak[count - b] = peakIn[b];
        }
    }
    // Draining: t may still be below G - 1 when the run is short.
    for (; t < steps; ++t)
        for (int b = std::max(0, t - count + 1); b <= std::min(G - 1, t); ++b)
            step(b, t - b);
    for (int b = 0; b < G; ++b)
    {
        store(blocks[b].p, r[b].p);
        store(blocks[b].q, r[b].q);
    }
}

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx")
inline __m256d join(lanes::Pair low, lanes::Pair high)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(reinterpret_cast<__m128d>(low)),
                                reinterpret_cast<__m128d>(high), 1);
}

inline lanes::Pair lowHalf(__m256d x)
{
    return reinterpret_cast<lanes::Pair>(_mm256_castpd256_pd128(x));
}

inline lanes::Pair highHalf(__m256d x)
{
    return reinterpret_cast<lanes::Pair>(_mm256_extractf128_pd(x, 1));
}

// Two blocks' registers, one in each half.
struct AllpassQuad
{
    __m256d p;
    __m256d q;
    __m256d kp;
    __m256d kq;
};

// allpassBlock in each lane.
inline __m256d allpassQuad(AllpassQuad& s, __m256d in, __m256d k)
{
    const __m256d p = _mm256_sub_pd(in, s.kp);
    const __m256d kp = _mm256_mul_pd(k, p);
    const __m256d q = _mm256_sub_pd(_mm256_add_pd(kp, s.p), s.kq);
    const __m256d kq = _mm256_mul_pd(k, q);
    const __m256d out = _mm256_add_pd(kq, s.q);
    s = AllpassQuad { p, q, kp, kq };
    return out;
}

// Where a group of up to four allpass blocks leaves each block's output of each sample: blocks
// 0 and 2 in the low and high half of one 256-bit register, blocks 1 and 3 in another. Block b
// works two samples behind block b - 1, so at step t the first register takes sample t and
// sample t - 4, the second t - 2 and t - 6, and each register's input was written two steps
// before: a sample's way through the blocks, whose latency is far longer than a block's own
// recursion, never holds up the next step.
struct AllpassQuadRun
{
    static constexpr int lag = 6; // the last block's lag behind the first
    alignas(32) double even[chunkLength + lag][4]; // at step t: block 0 on t, block 2 on t - 4
    alignas(32) double odd[chunkLength + lag][4];  // at step t: block 1 on t - 2, block 3 on t - 6

    double* output(int block, int sample)
    {
        double (*run)[4] = block % 2 == 0 ? even : odd;
        return run[sample + 2 * block] + (block >= 2 ? 2 : 0);
    }
};

// Blocks [0, N) of a group (N = 3 or 4) over a run, the outputs of each left in `out`; the
// input of sample j is input[j * stride]. With three blocks, the fourth lane runs a block of
// zero state whose outputs nobody reads.
template <int N>
void runAllpassQuadGroup(StereoAllpassBlockState* blocks, const double* input, int stride, AllpassQuadRun& out,
                         int count)
{
    static_assert(N == 3 || N == 4, "two registers of two blocks each");
    using namespace lanes;
    constexpr int lag = AllpassQuadRun::lag;
    const Pair k = splat(allpassCoefficient);
    AllpassRegisters<Pair> r[4];
    for (int b = 0; b < 4; ++b)
        r[b] = b < N ? allpassRegisters(load(blocks[b].p), load(blocks[b].q), k)
                     : allpassRegisters(splat(0.0), splat(0.0), k);
    const auto in = [&](int j) { return Pair { input[j * stride], input[j * stride + 1] }; };
    // A step with some block's sample outside the run: each block that has one takes it alone.
    const auto partialStep = [&](int t) {
        for (int b = 0; b < N; ++b)
        {
            const int j = t - 2 * b;
            if (j < 0 || j >= count)
                continue;
            Pair x = in(j);
            if (b > 0)
            {
                const double* previous = out.output(b - 1, j);
                x = Pair { previous[0], previous[1] };
            }
            const Pair y = allpassBlock(r[b], x, k);
            double* slot = out.output(b, j);
            slot[0] = y[0];
            slot[1] = y[1];
        }
    };
    int t = 0;
    for (; t < std::min(lag, count); ++t)
        partialStep(t);
    if (t < count)
    {
        const __m256d k4 = _mm256_set1_pd(allpassCoefficient);
        AllpassQuad even { join(r[0].p, r[2].p), join(r[0].q, r[2].q), join(r[0].kp, r[2].kp),
                           join(r[0].kq, r[2].kq) };
        AllpassQuad odd { join(r[1].p, r[3].p), join(r[1].q, r[3].q), join(r[1].kp, r[3].kp), join(r[1].kq, r[3].kq) };
        for (; t < count; ++t)
        {
            // Block 2 takes block 1's output of sample t - 4, blocks 1 and 3 take the even
            // register as it was two steps before.
            const __m256d evenIn =
                _mm256_insertf128_pd(_mm256_castpd128_pd256(reinterpret_cast<__m128d>(in(t))),
                                     _mm_load_pd(out.odd[t - 2]), 1);
            const __m256d oddIn = _mm256_load_pd(out.even[t - 2]);
            _mm256_store_pd(out.even[t], allpassQuad(even, evenIn, k4));
            _mm256_store_pd(out.odd[t], allpassQuad(odd, oddIn, k4));
        }
        r[0] = AllpassRegisters<Pair> { lowHalf(even.p), lowHalf(even.q), lowHalf(even.kp), lowHalf(even.kq) };
        r[2] = AllpassRegisters<Pair> { highHalf(even.p), highHalf(even.q), highHalf(even.kp), highHalf(even.kq) };
        r[1] = AllpassRegisters<Pair> { lowHalf(odd.p), lowHalf(odd.q), lowHalf(odd.kp), lowHalf(odd.kq) };
        r[3] = AllpassRegisters<Pair> { highHalf(odd.p), highHalf(odd.q), highHalf(odd.kp), highHalf(odd.kq) };
    }
    for (; t < count + lag; ++t)
        partialStep(t);
    for (int b = 0; b < N; ++b)
    {
        store(blocks[b].p, r[b].p);
        store(blocks[b].q, r[b].q);
    }
}

// The peak dispersion in groups of four blocks (three in the last), each group's run of
// outputs kept whole, then each sample's peak over its input and every block output in the
// blocks' order, as the per-block form takes it, and the reduction it requires.
void runAllpassChainAvx(StereoAllpassBlockState* blocks, const lanes::Pair* u, double (*required)[2], int count)
{
    using namespace lanes;
    static_assert(LimiterSideChainState::allpassBlocks == 3 * 4 + 3, "the groups cover every block");
    constexpr int groups = 4;
    AllpassQuadRun runs[groups];
    const double* input = reinterpret_cast<const double*>(u);
    int stride = 2;
    for (int g = 0; g < groups; ++g)
    {
        if (g < groups - 1)
            runAllpassQuadGroup<4>(blocks + 4 * g, input, stride, runs[g], count);
        else
            runAllpassQuadGroup<3>(blocks + 4 * g, input, stride, runs[g], count);
        input = runs[g].output(3, 0);
        stride = 4;
    }
    for (int i = 0; i < count; ++i)
    {
        Pair m = abs(u[i]);
        for (int g = 0; g < groups; ++g)
            for (int b = 0; b < (g < groups - 1 ? 4 : 3); ++b)
            {
                const double* y = runs[g].output(b, i);
                m = max(m, abs(Pair { y[0], y[1] }));
            }
        store(required[i], requiredReduction(m));
    }
}
#pragma GCC pop_options
#endif

void finishChunk(LimiterSideChainState& state, const double (*stagedWithStartUp)[2], const double* levelerDivisor,
                 const double* targetToCeiling, const double* limiterNoise, int count, double (*limiterInput)[2],
                 double (*runningMaximum)[2], bool avx)
{
    using namespace lanes;
    constexpr int delay = LimiterSideChainState::softClipDelay;

    // Each sample's divisor, floored, and its reciprocal.
    double ms[chunkLength];
    for (int i = 0; i < count; ++i)
        ms[i] = std::max(levelerDivisor[i], 1e-7);
    state.levelerDivisor = ms[count - 1];
    double inverse[chunkLength];
    reciprocalsInPairs(ms, inverse, count);
    // The gain staging, the soft clip's overshoot low-passed at 300 Hz and the delayed input
    // added back, in one pass: only the low-pass recurs, and the rest overlaps with it.
    double clipped[chunkLength][2];
    double noise[chunkLength];
    {
        SectionPair lowPass300State = load(state.lowPass300[0]);
        int position = state.softClipDelayPosition;
        for (int i = 0; i < count; ++i)
        {
            const double mv = std::max(targetToCeiling[i], 0.05);
            const double threshold = 0.79 * std::max(3.16228 * mv + 0.0, 0.1);
            const Pair s = inverse[i] * load(stagedWithStartUp[i]) * mv;
            // The threshold is at least 0.079, so its negation is the lower bound.
            const Pair overshoot =
                gainSection(lowPass300State, clampOrdered(s, splat(-threshold), splat(threshold)) - s, lowPass300[0]);
            noise[i] = 0.000316228 * limiterNoise[i] * 1e-5;
            // The oldest pair is read, then the newest soft-clip input takes its place.
            double (&oldest)[2] = state.softClipDelayLine[position];
            store(clipped[i], 1.9 * (overshoot + load(oldest)));
            store(oldest, s);
            position = position + 1 == delay ? 0 : position + 1;
        }
        store(state.lowPass300[0], lowPass300State);
        state.softClipDelayPosition = position;
    }
    runGainCascade(state.clippedLowPass19k, pairedLowPass19k, clipped, count);

    // The noise, the 5.5 kHz low-pass and the restoration, in one pass; then the peak
    // dispersion: fifteen blocks of two first-order allpasses per channel; every block output is
    // a peak candidate, so peaks between samples are caught whatever their phase.
    Pair u[chunkLength];
    {
        SectionPair lowPass5k5State = load(state.lowPass5k5[0]);
        Pair older = { state.restorationHistory[0][0], state.restorationHistory[1][0] };
        Pair newer = { state.restorationHistory[0][1], state.restorationHistory[1][1] };
        for (int i = 0; i < count; ++i)
        {
            const Pair y = load(clipped[i]);
            store(limiterInput[i], y);
            const Pair v = (y + noise[i]) * 0.966051;
            const Pair m = gainSection(lowPass5k5State, v, lowPass5k5[0]);
            u[i] = ((older - m) * 1.44544 + m) * 1.07152;
            older = newer;
            newer = v;
        }
        store(state.lowPass5k5[0], lowPass5k5State);
        for (int c = 0; c < 2; ++c)
        {
            state.restorationHistory[c][0] = older[c];
            state.restorationHistory[c][1] = newer[c];
        }
    }
    // The blocks in groups of a few, each group a wavefront over the run: at step t block b of
    // the group works on sample t - b, which block b - 1 finished at step t - 1. The blocks of one
    // step are independent of one another, so the processor runs them side by side, while every
    // block still sees its samples in order and every sample meets the blocks in order. A small
    // group keeps its states and the samples in flight in registers.
    constexpr int group = 5;
    static_assert(LimiterSideChainState::allpassBlocks % group == 0, "the groups cover every block");
    double required[chunkLength][2];
#if defined(__x86_64__) || defined(__i386__)
    if (avx)
        runAllpassChainAvx(state.allpass, u, required, count);
    else
#endif
    {
        Pair peak[chunkLength];
        for (int i = 0; i < count; ++i)
            peak[i] = abs(u[i]);
        for (int g = 0; g < LimiterSideChainState::allpassBlocks; g += group)
            runAllpassWavefront<group>(state.allpass + g, u, peak, count);
        for (int i = 0; i < count; ++i)
            store(required[i], requiredReduction(peak[i]));
    }
    runningMaxima(state.runningMaximum, required, count, runningMaximum);
}
} // namespace

double pushRunningMaximum(RunningMaximum& queue, double value, int time)
{
    constexpr int span = RunningMaximum::span;
    // The expired front entry leaves before the new value is placed: after a falling run
    // the queue is full, and the new value would otherwise land on the front's slot.
    while (queue.count > 0 && queue.times[queue.front] <= time - span)
    {
        queue.front = (queue.front + 1) % span;
        --queue.count;
    }
    while (queue.count > 0 && queue.values[(queue.front + queue.count - 1) % span] <= value)
        --queue.count;
    const int back = (queue.front + queue.count) % span;
    queue.values[back] = value;
    queue.times[back] = time;
    ++queue.count;
    return queue.values[queue.front];
}

RunningMaximumWindow::RunningMaximumWindow()
{
    for (auto& pair : history)
        pair[0] = pair[1] = -std::numeric_limits<double>::infinity();
}

void runningMaxima(RunningMaximumWindow& window, const double (*values)[2], int count, double (*maxima)[2])
{
    using namespace lanes;
    constexpr int span = RunningMaximumWindow::span;
    constexpr int kept = span - 1;
    // The history, then the run: value i's window is line[i] to line[i + kept].
    Pair line[kept + chunkLength];
    for (int k = 0; k < kept; ++k)
        line[k] = load(window.history[k]);
    // Whether every value of the run is above 0 in both lanes, as one mask over the run; the
    // pairs in a row above 0 need a search only when some value is not.
    PairMask everyAbove = splat(0.0) == splat(0.0);
    for (int i = 0; i < count; ++i)
    {
        const Pair v = load(values[i]);
        line[kept + i] = v;
        everyAbove &= v > 0.0;
    }
    bool positive = window.positiveRun >= kept;
    if (all(everyAbove))
        window.positiveRun = std::min(window.positiveRun + count, kept);
    else
    {
        positive = false;
        int last = count - 1;
        while (values[last][0] > 0.0 && values[last][1] > 0.0)
            --last;
        window.positiveRun = std::min(count - 1 - last, kept);
    }

    if (positive)
    {
        // Every value in reach is a number above 0, where the queue gives the largest value of
        // the window and max is exact in any order: the windows are cut at multiples of span
        // into the largest of a segment's tail and of the next segment's head.
        Pair tail[chunkLength];
        const int end = kept + count;
        for (int segment = 0; segment < count; segment += span)
        {
            const int last = std::min(segment + span, end) - 1;
            Pair m = line[last];
            for (int k = last; k >= segment; --k)
            {
                m = max(m, line[k]);
                if (k < count)
                    tail[k] = m;
            }
        }
        Pair head = tail[0]; // segment 0 whole
        for (int i = 0; i < count; ++i)
        {
            const int k = i + kept;
            head = k % span == 0 ? line[k] : max(head, line[k]);
            store(maxima[i], max(tail[i], head));
        }
    }
    else
    {
        // A NaN, zero or negative value: the queue's own answer, replayed from the values it
        // can still hold (it holds nothing older than its window).
        for (int c = 0; c < 2; ++c)
        {
            RunningMaximum queue;
            int time = 0;
            for (int k = kept - window.filled; k < kept; ++k)
                pushRunningMaximum(queue, line[k][c], ++time);
            for (int i = 0; i < count; ++i)
                maxima[i][c] = pushRunningMaximum(queue, line[kept + i][c], ++time);
        }
    }

    for (int k = 0; k < kept; ++k)
        store(window.history[k], line[count + k]);
    window.filled = std::min(window.filled + count, kept);
}

void initialiseLimiterSideChain(LimiterSideChainState& state)
{
    // The divisor starts at its steady-state minimum: at 0 the first step would divide
    // by the clamped 1e-7 and click.
    state.levelerDivisor = 1.0;
    for (auto& pair : state.softClipDelayLine)
        pair[0] = pair[1] = 0.0;
    state.softClipDelayPosition = 0;
    for (int c = 0; c < 2; ++c)
        state.restorationHistory[c][0] = state.restorationHistory[c][1] = 0.0;
    state.runningMaximum = RunningMaximumWindow {};
    for (auto& block : state.allpass)
        block = StereoAllpassBlockState {};
}

void stageLimiterInput(LimiterSideChainState& state, const double (*input)[2], const double* startUpLevel, int count,
                       double (*staged)[2], double (*stagedWithStartUp)[2])
{
    runForThisProcessor([&] {
        for (int start = 0; start < count; start += chunkLength)
            stageChunk(state, input + start, startUpLevel + start, std::min(chunkLength, count - start),
                       staged + start, stagedWithStartUp + start);
    });
}

void finishLimiterSideChain(LimiterSideChainState& state, const double (*stagedWithStartUp)[2],
                            const double* levelerDivisor, const double* targetToCeiling, const double* limiterNoise,
                            int count, double (*limiterInput)[2], double (*runningMaximum)[2])
{
    const bool avx = avxFormsInUse();
    runForThisProcessor([&] {
        for (int start = 0; start < count; start += chunkLength)
            finishChunk(state, stagedWithStartUp + start, levelerDivisor + start, targetToCeiling + start,
                        limiterNoise + start, std::min(chunkLength, count - start), limiterInput + start,
                        runningMaximum + start, avx);
    });
}

LimiterSideChainOutput stepLimiterSideChain(LimiterSideChainState& state, double left, double right, double startUpLevel,
                                            double targetToCeiling, double limiterNoise)
{
    LimiterSideChainOutput out {};
    const double input[1][2] = { { left, right } };
    stageLimiterInput(state, input, &startUpLevel, 1, &out.staged, &out.stagedWithStartUp);
    const double divisor = state.levelerDivisor;
    finishLimiterSideChain(state, &out.stagedWithStartUp, &divisor, &targetToCeiling, &limiterNoise, 1,
                           &out.limiterInput, &out.runningMaximum);
    return out;
}

} // namespace tarsine
