#include "engine/core/OutputStage.h"

#include "engine/core/BlockPipeline.h"
#include "engine/core/EllipticSections.h"
#include "engine/core/Numeric.h"
#include "engine/core/StereoLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarsine
{

namespace
{
// 10th-order elliptic low-pass at 4 kHz (sections 1-5), then, after a factor 30, a
// fourth-order high-pass from about 4 Hz (6-7) and a 150 Hz Butterworth low-pass (8):
// it picks out the 5-100 Hz movement of the offset.
constexpr GainSection offsetFilter[8] = {
    { 0.7011805687798216, -1.5780990107273116, 1.0, -1.6888326088488221, 0.9306505677833241 },
    { 0.5813224142882534, -1.4463718326143769, 1.0, -1.6756582454562294, 0.8602045274744616 },
    { 0.3708865053139557, -1.0086869427312202, 1.0, -1.664784349541823, 0.769720868583333 },
    { 0.2706264652349722, 0.8506022320375286, 1.0, -1.6574216234556092, 0.6969561115683731 },
    { 0.00484059249938207, -1.6205255273946328, 1.0, -1.708405315619517, 0.9794362558107245 },
    { 17.510825889835424, -1.9999999964348079, 1.0, -1.998449956716741, 0.9984514480270452 },
    { 0.050853130567499585, -1.9999999796341221, 1.0, -1.9998196233002195, 0.9998200568534412 },
    { 0.00009506002944922905, 2.0, 1.0, -1.9722337291952663, 0.972613969313063 },
};
constexpr double offsetFilterInterStageGain = 30.0;

// 10th-order elliptic high-pass near 7 kHz: finds sudden steps in the reduction curve.
constexpr GainSection transientHighPass[5] = {
    { 0.9903473248096617, -1.5138969653853278, 1.0, -1.0322911891347668, 0.7898860788544855 },
    { 1.1052677798679171, -1.6447174975173682, 1.0, -0.8207294941324019, 0.5827291354163066 },
    { 1.3864211323372433, -1.8266830152669158, 1.0, -0.5193302760867682, 0.3008581328849924 },
    { 3.6603168922929745, -1.976876277626863, 1.0, -0.2484705588241866, 0.050861311231050504 },
    { 0.013291461171108054, -1.4508860547336826, 1.0, -1.160358984851396, 0.9355082817457053 },
};

constexpr OnePole lowPass250 { 0.016100455534600336, 0.9677990889307994 };
constexpr OnePole lowPass3_5 { 0.0002290220052370726, 0.9995419559895259 };
constexpr OnePole lowPass3 { 0.00019631099779788275, 0.9996073780044044 };
constexpr OnePole lowPass1_5 { 9.816513340062692e-05, 0.9998036697331988 };

// The envelope of a sample without reduction: 10^0 x 0.4825 + 0.518.
constexpr double unitEnvelope = 1.0 * 0.4825 + 0.518;

// Largest running maximum whose window average is certain to stay below the
// threshold 1/1.035142166679344 (0.966), whatever the rounding of the sum.
constexpr double quietRunningMaximum = 0.96;

// Each value is stored twice, taps apart, so a window never wraps.
template <std::size_t Length>
void push(double (&history)[Length][2], int position, const double (&value)[2])
{
    for (int c = 0; c < 2; ++c)
        history[position][c] = history[position + static_cast<int>(Length / 2)][c] = value[c];
}

// Per channel, the window applied to the last Taps values (newest first), summed in tap order.
template <std::size_t Taps>
void average(const double (&history)[2 * Taps][2], int position, const double (&window)[Taps], double (&average)[2])
{
    const double(*newest)[2] = history + position + Taps;
    double left = 0.0;
    double right = 0.0;
    for (int k = 0; k < static_cast<int>(Taps); ++k)
    {
        left += window[k] * newest[-k][0];
        right += window[k] * newest[-k][1];
    }
    average[0] = left;
    average[1] = right;
}

// The window sums of a run of samples: sample i's window ends at newest[i] (pairs in time
// order, so newest[i - k] is k samples older) and is wanted only where wanted[i]. Each
// sum runs in tap order from 0.0 exactly as average() does; what is gained is that the
// sums of neighbouring samples, independent of one another, advance side by side.
template <std::size_t Taps>
void windowSums(const double (*newest)[2], int count, const double (&window)[Taps], const bool* wanted,
                double (*sums)[2])
{
    constexpr int taps = static_cast<int>(Taps);
    int i = 0;
#if defined(__GNUC__)
    typedef double Lanes __attribute__((vector_size(16)));
    constexpr int group = 8;
    for (; i + group <= count; i += group)
    {
        bool any = false;
        for (int j = 0; j < group; ++j)
            any = any || wanted[i + j];
        if (!any)
            continue;
        Lanes acc[group];
        for (int j = 0; j < group; ++j)
            acc[j] = Lanes { 0.0, 0.0 };
        for (int k = 0; k < taps; ++k)
        {
            const double w = window[k];
            for (int j = 0; j < group; ++j)
            {
                const double* pair = newest[i + j - k];
                const Lanes x = { pair[0], pair[1] };
                acc[j] += w * x;
            }
        }
        for (int j = 0; j < group; ++j)
        {
            sums[i + j][0] = acc[j][0];
            sums[i + j][1] = acc[j][1];
        }
    }
#endif
    for (; i < count; ++i)
    {
        if (!wanted[i])
            continue;
        double left = 0.0;
        double right = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            left += window[k] * newest[i - k][0];
            right += window[k] * newest[i - k][1];
        }
        sums[i][0] = left;
        sums[i][1] = right;
    }
}

// Pushes each value of a run into a history ring and lays the values a window over the
// run reaches out in time order: the last Taps - 1 before the run, then the run's own.
// Returns a pointer to the first of the run's values in `line`, which is left unwritten
// unless needed.
template <std::size_t Length>
double (*lineUp(double (&history)[Length][2], int& position, const double (*values)[2], int count, bool needed,
                double (*line)[2]))[2]
{
    constexpr int taps = static_cast<int>(Length / 2);
    // The ring's last taps values, oldest first, sit contiguously from the slot the next
    // push overwrites.
    double(*run)[2] = line + taps - 1;
    if (needed)
    {
        std::memcpy(line, history + position + 1, sizeof(line[0]) * static_cast<std::size_t>(taps - 1));
        std::memcpy(run, values, sizeof(run[0]) * static_cast<std::size_t>(count));
    }
    // Then the run goes into the ring, each pair in both of its places.
    for (int i = 0; i < count;)
    {
        const int stretch = std::min(count - i, taps - position);
        std::memcpy(history + position, values + i, sizeof(values[0]) * static_cast<std::size_t>(stretch));
        std::memcpy(history + position + taps, values + i, sizeof(values[0]) * static_cast<std::size_t>(stretch));
        i += stretch;
        position = position + stretch == taps ? 0 : position + stretch;
    }
    return run;
}

constexpr int chunkLength = 64;

// The lane helpers' selects, each in one instruction where the comparison form needs two to
// four (lanes::max, lanes::min and lanes::clampOrdered are single max/min instructions too).
namespace select
{
using lanes::Pair;
using lanes::PairMask;

using lanes::max;
using lanes::min;

// m ? a : b for a mask m of whole lanes: b with the bits where it differs from a swapped in.
inline Pair choose(PairMask m, Pair a, Pair b)
{
    const PairMask bits = reinterpret_cast<PairMask>(b);
    return reinterpret_cast<Pair>(bits ^ (m & (reinterpret_cast<PairMask>(a) ^ bits)));
}

// m ? x : 0.
inline Pair keep(PairMask m, Pair x)
{
    return reinterpret_cast<Pair>(m & reinterpret_cast<PairMask>(x));
}

// m ? 0 : x.
inline Pair drop(PairMask m, Pair x)
{
    return reinterpret_cast<Pair>(~m & reinterpret_cast<PairMask>(x));
}
} // namespace select

// Whether every value is +0.
inline bool allPositiveZeros(const lanes::Pair* x, int n)
{
    lanes::PairMask bits {};
    for (int i = 0; i < n; ++i)
        bits |= reinterpret_cast<lanes::PairMask>(x[i]);
    return (bits[0] | bits[1]) == 0;
}

// Whether every running maximum of both channels is at most the limit (false for NaN).
inline bool allAtMost(const double (*values)[2], int count, double limit)
{
    lanes::PairMask within = ~lanes::PairMask {};
    for (int i = 0; i < count; ++i)
        within &= lanes::load(values[i]) <= limit;
    return lanes::all(within);
}

// Whether every total's power, std::max(total, 0.0) x 0.05 per lane as the envelope takes it, lies
// below negligibleEnvelopePower.
inline bool allNegligibleTotals(const double (*total)[2], int count)
{
    lanes::PairMask negligible = ~lanes::PairMask {};
    for (int i = 0; i < count; ++i)
        negligible &= select::max(lanes::load(total[i]), lanes::Pair {}) * 0.05 < negligibleEnvelopePower;
    return lanes::all(negligible);
}

void smoothChunk(OutputStageState& state, const double (*runningMaximum)[2], int count, double (*divisor)[2])
{
    constexpr int reductionTaps = OutputStageState::reductionTaps;
    constexpr int divisorTaps = OutputStageState::divisorTaps;

    // Reduction in dB per sample: depends on the running maxima only. Mostly a full window of
    // quiet samples lies behind the chunk and the chunk is quiet too: then no sample needs its
    // sum, and the run of quiet samples stays at its cap.
    bool wanted[chunkLength];
    bool anyWanted = false;
    if (state.quietReductionRun == reductionTaps && allAtMost(runningMaximum, count, quietRunningMaximum))
        std::fill(wanted, wanted + count, false);
    else
        for (int i = 0; i < count; ++i)
        {
            const bool quiet =
                runningMaximum[i][0] <= quietRunningMaximum && runningMaximum[i][1] <= quietRunningMaximum;
            state.quietReductionRun = quiet ? std::min(state.quietReductionRun + 1, reductionTaps) : 0;
            wanted[i] = state.quietReductionRun < reductionTaps;
            anyWanted = anyWanted || wanted[i];
        }
    double reductionLine[reductionTaps - 1 + chunkLength][2];
    const double(*reductions)[2] =
        lineUp(state.reductionHistory, state.reductionPosition, runningMaximum, count, anyWanted, reductionLine);
    double averaged[chunkLength][2];
    windowSums(reductions, count, generated::reductionWindow, wanted, averaged);
    double db[chunkLength][2];
    if (! anyWanted)
        std::fill(&db[0][0], &db[0][0] + 2 * count, 0.0);
    else
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
            {
                db[i][c] = 0.0;
                if (wanted[i])
                {
                    // Below the threshold the logarithm of 1 is 0; skipping it saves a log10 per sample.
                    const double scaled = averaged[i][c] * 1.035142166679344;
                    db[i][c] = scaled > 1.0 ? 20.0 * std::log10(scaled) : 0.0;
                }
            }

    // The offset and the transient hold: each sample's result feeds the next. Both channels
    // go side by side and the states stay in registers for the whole run, so nothing on the
    // long path from one sample's offset to the next waits on memory.
    double total[chunkLength][2];
    {
        using namespace lanes;
        using select::choose;
        using lanes::clampOrdered;
        using select::drop;
        using select::keep;
        using select::max;
        using select::min;
        SectionPair offsetSections[8];
        for (int k = 0; k < 8; ++k)
            offsetSections[k] = load(state.offsetFilter[k]);
        SectionPair transientSections[5];
        for (int k = 0; k < 5; ++k)
            transientSections[k] = load(state.transientHighPass[k]);
        Pair offset = load(state.reductionOffset);
        Pair follower = load(state.releaseFollower);
        Pair smooth250 = load(state.lowPass250);
        Pair smooth3 = load(state.lowPass3);
        Pair smooth1_5 = load(state.lowPass1_5);
        Pair smooth3_5 = load(state.lowPass3_5);
        Pair hold = load(state.reductionHold);
        Pair flag = load(state.transientFlag);
        Pair transientSmooth = load(state.transientLowPass3_5);
        const Pair zero = splat(0.0);

        // The offset's 5-100 Hz movement at each sample comes from the offset of the sample
        // before; q, the larger of its magnitude and two low-passes of it, sets the release.
        Pair previousOffset[chunkLength];
        Pair peakMovement[chunkLength];
        // The filter runs in three passes of a few sections each, every pass as far as the
        // offsets are known: a pass keeps its sections' states in registers and the processor
        // overlaps its samples, where one long cascade per sample would stall it.
        Pair firstSections[chunkLength];
        Pair middleSections[chunkLength];
        int firstDone = 0;
        int middleDone = 0;
        int filtered = 0;
        const auto catchUp = [&](int end) {
            for (; firstDone < end; ++firstDone)
            {
                Pair movement = previousOffset[firstDone];
                for (int k = 0; k < 3; ++k)
                    movement = gainSection(offsetSections[k], movement, offsetFilter[k]);
                firstSections[firstDone] = movement;
            }
            for (; middleDone < end; ++middleDone)
            {
                Pair movement = firstSections[middleDone];
                for (int k = 3; k < 5; ++k)
                    movement = gainSection(offsetSections[k], movement, offsetFilter[k]);
                movement *= offsetFilterInterStageGain;
                middleSections[middleDone] = movement;
            }
            for (; filtered < end; ++filtered)
            {
                Pair movement = middleSections[filtered];
                for (int k = 5; k < 8; ++k)
                    movement = gainSection(offsetSections[k], movement, offsetFilter[k]);
                const Pair pz = min(abs(movement), splat(0.98));
                const Pair slow3 = onePoleLowPass(smooth3, pz, lowPass3);
                const Pair slow1_5 = onePoleLowPass(smooth1_5, pz, lowPass1_5);
                peakMovement[filtered] = max(max(pz, slow3), slow1_5);
            }
        };

        // The transient hold's step for one sample from its high-pass section firstSection on;
        // at section 0 the input is d = reduction + the hold before.
        // Whether a high-passed sample f rises far enough above its low-pass to start a hold.
        const auto transientRise = [&](Pair f) -> PairMask {
            const Pair fl = onePoleLowPass(transientSmooth, f, lowPass3_5);
            return max(0.9 * f - fl, zero) > 7.0;
        };
        // The hold flag's step, given whether the sample rises; returns where the hold is on.
        const auto flagStep = [&](PairMask rise) -> PairMask {
            Pair cond = keep(rise, splat(1.0));
            cond = max(cond, splat(1e-15));
            cond = drop(max(cond - flag, splat(0.000316)) <= 0.3, cond);
            flag += (cond - flag) * choose(cond - flag > 0.1, splat(1.0), splat(0.025));
            return flag > 0.84;
        };
        // The transient hold's step for one sample; the input is d = reduction + the hold before.
        const auto transientFlagStep = [&](Pair f) -> PairMask {
            for (int k = 0; k < 5; ++k)
                f = gainSection(transientSections[k], f, transientHighPass[k]);
            return flagStep(transientRise(f));
        };

        // The hold is mostly off, and while it stays off the transient path reads nothing from
        // the offset: it runs ahead over the run in passes of its own, on d = reduction (plus
        // the hold carried into the run). Should the hold come on anywhere, the passes are
        // undone and the run goes sample by sample with the two paths together.
        Pair held[chunkLength];
        bool holdStaysOff = true;
        {
            SectionPair savedSections[5];
            for (int k = 0; k < 5; ++k)
                savedSections[k] = transientSections[k];
            const Pair savedSmooth = transientSmooth;
            const Pair savedFlag = flag;
            Pair before = hold;
            Pair highPassed[chunkLength];
            for (int i = 0; i < count; ++i)
            {
                held[i] = before;
                Pair f = load(db[i]) + before;
                for (int k = 0; k < 3; ++k)
                    f = gainSection(transientSections[k], f, transientHighPass[k]);
                highPassed[i] = f;
                before = zero;
            }
            PairMask rises[chunkLength];
            PairMask anyRise {};
            for (int i = 0; i < count; ++i)
            {
                Pair f = highPassed[i];
                for (int k = 3; k < 5; ++k)
                    f = gainSection(transientSections[k], f, transientHighPass[k]);
                rises[i] = transientRise(f);
                anyRise |= rises[i];
            }
            if (any(anyRise))
                for (int i = 0; i < count && holdStaysOff; ++i)
                    holdStaysOff = ! any(flagStep(rises[i]));
            else if (! allPositiveZeros(&flag, 1))
            {
                // Without a rise the flag's step is flag += (0 - flag) x 0.025 exactly: the flag
                // is never negative (each step moves it towards a candidate of 0, 1e-15 or 1),
                // so the candidate 1e-15 - flag is not above 0.3 and is dropped, and 0 - flag is
                // not above 0.1. At +0 the flag stays +0 and the hold off.
                for (int i = 0; i < count && holdStaysOff; ++i)
                {
                    flag += (zero - flag) * splat(0.025);
                    holdStaysOff = ! any(flag > 0.84);
                }
            }
            if (! holdStaysOff)
            {
                for (int k = 0; k < 5; ++k)
                    transientSections[k] = savedSections[k];
                transientSmooth = savedSmooth;
                flag = savedFlag;
            }
        }

        // What the offset's recursion reads but does not feed: the peak reduction and, while the
        // hold stays off, the floor the offset is added above. Worked out ahead, they leave the
        // recursion few enough values to keep in registers.
        // Mostly there is no reduction at all: every reduction of the chunk is +0 and so is the
        // offset, which the recursion then leaves at +0 (its target is 0, and its step +0).
        const bool unreduced = holdStaysOff && ! anyWanted && allPositiveZeros(&offset, 1);
        Pair peaks[chunkLength];
        if (! unreduced)
            for (int i = 0; i < count; ++i)
                peaks[i] = splat(std::max(std::max(db[i][0], db[i][1]), 1e-15));
        Pair floors[chunkLength];
        if (holdStaysOff && ! unreduced)
            for (int i = 0; i < count; ++i)
            {
                const Pair d = load(db[i]) + held[i];
                const Pair e = onePoleLowPass(smooth250, d, lowPass250);
                floors[i] = max(e - d, zero) + d;
            }

        // The release rate for a sample whose step is neither zero nor a fast rise, from the
        // movement of the offset up to the sample before.
        const auto releaseRate = [&](int i, PairMask fastRise, Pair followerNow) {
            catchUp(i + 1);
            Pair release = clampOrdered(1.0 - peakMovement[i], splat(0.25), splat(1.0));
            release = choose(followerNow > 0.9999, 0.1 * release, release);
            return choose(fastRise, splat(0.01), clampOrdered(release, zero, splat(0.8)));
        };

        if (unreduced)
        {
            // What is left of the recursion is the release follower, whose input stays the
            // excess of a +0 reduction over a +0 offset; the floor runs in the same loop, and the
            // total is the floor's share above the +0 offset.
            const Pair excess = clampOrdered(zero - zero, zero, splat(1.185));
            Pair fol = follower;
            Pair slow = smooth3_5;
            for (int i = 0; i < count; ++i)
            {
                previousOffset[i] = zero;
                const Pair d = load(db[i]) + held[i];
                const Pair e = onePoleLowPass(smooth250, d, lowPass250);
                const Pair floor = max(e - d, zero) + d;
                const Pair x = onePoleLowPass(slow, excess, lowPass3_5);
                const Pair delta = x - fol;
                const Pair fall = choose(max(x, excess) > 2.0, splat(0.00025), splat(5e-06));
                fol += max(delta, zero) + fall * min(delta, zero);
                store(total[i], max(zero - floor, zero) + floor);
            }
            follower = fol;
            smooth3_5 = slow;
            hold = zero;
        }
        else if (holdStaysOff)
        {
            // The recursion proper: its values are locals that nothing else refers to, so that
            // they stay in registers; a sample that needs the release leaves the inner loop.
            Pair o = offset;
            Pair fol = follower;
            Pair slow = smooth3_5;
            for (int i = 0; i < count;)
            {
                PairMask fastRise {};
                Pair step {};
                for (; i < count; ++i)
                {
                    const Pair reduction = load(db[i]);
                    const Pair peak = peaks[i];
                    previousOffset[i] = o;
                    const Pair excess = clampOrdered(reduction - o, zero, splat(1.185));
                    const Pair x = onePoleLowPass(slow, excess, lowPass3_5);
                    const Pair delta = x - fol;
                    const Pair fall = choose(max(x, excess) > 2.0, splat(0.00025), splat(5e-06));
                    fol += max(delta, zero) + fall * min(delta, zero);

                    const Pair target = keep(max(peak - o, splat(0.000316)) > 0.3, peak);
                    step = target - o;
                    fastRise = step > 0.1;
                    // Mostly the rate needs no release: 0.01 on a fast rise, and where the step is
                    // zero any rate (never negative, never NaN) leaves the offset as it is, as
                    // rate x +-0 is +-0. The movement filter then catches up later, off the
                    // sample-to-sample path.
                    if (! all(fastRise | (step == 0.0)))
                        break;
                    o += choose(fastRise, splat(0.01), splat(0.8)) * step;
                    store(total[i], max(o - floors[i], zero) + floors[i]);
                }
                if (i == count)
                    break;
                o += releaseRate(i, fastRise, fol) * step;
                store(total[i], max(o - floors[i], zero) + floors[i]);
                ++i;
            }
            offset = o;
            follower = fol;
            smooth3_5 = slow;
            hold = zero;
        }
        else
            for (int i = 0; i < count; ++i)
            {
                const Pair reduction = load(db[i]);
                const Pair peak = peaks[i];
                previousOffset[i] = offset;

                const Pair excess = clampOrdered(reduction - offset, zero, splat(1.185));
                const Pair d = reduction + hold;
                const Pair e = onePoleLowPass(smooth250, d, lowPass250);

                const Pair x = onePoleLowPass(smooth3_5, excess, lowPass3_5);
                const Pair delta = x - follower;
                const Pair fall = choose(max(x, excess) > 2.0, splat(0.00025), splat(5e-06));
                follower += max(delta, zero) + fall * min(delta, zero);

                const Pair target = keep(max(peak - offset, splat(0.000316)) > 0.3, peak);
                const Pair step = target - offset;
                const PairMask fastRise = step > 0.1;
                const Pair rate = all(fastRise | (step == 0.0)) ? choose(fastRise, splat(0.01), splat(0.8))
                                                                : releaseRate(i, fastRise, follower);
                offset += rate * step;

                const Pair upper = max(e - d, zero) + d;
                const Pair sum = max(offset - upper, zero) + upper;
                store(total[i], sum);

                // A branch keeps the next sample from waiting on the flag.
                const PairMask holding = transientFlagStep(d);
                hold = any(holding) ? keep(holding, sum) : zero;
            }

        catchUp(count);
        for (int k = 0; k < 8; ++k)
            store(state.offsetFilter[k], offsetSections[k]);
        for (int k = 0; k < 5; ++k)
            store(state.transientHighPass[k], transientSections[k]);
        store(state.reductionOffset, offset);
        store(state.releaseFollower, follower);
        store(state.lowPass250, smooth250);
        store(state.lowPass3, smooth3);
        store(state.lowPass1_5, smooth1_5);
        store(state.lowPass3_5, smooth3_5);
        store(state.reductionHold, hold);
        store(state.transientFlag, flag);
        store(state.transientLowPass3_5, transientSmooth);
    }

    // Envelopes and their window average: they depend on the totals only. Mostly the unit
    // envelope has filled the window and every total of the chunk is too small to move the
    // envelope: then every envelope is the unit one and every average the one worked out once.
    double envelope[chunkLength][2];
    double envelopeLine[divisorTaps - 1 + chunkLength][2];
    if (state.unitEnvelopeRun == divisorTaps && allNegligibleTotals(total, count))
    {
        for (int i = 0; i < count; ++i)
        {
            envelope[i][0] = envelope[i][1] = unitEnvelope;
            divisor[i][0] = state.unitEnvelopeAverage[0];
            divisor[i][1] = state.unitEnvelopeAverage[1];
        }
        lineUp(state.divisorHistory, state.divisorPosition, envelope, count, false, envelopeLine);
        return;
    }
    anyWanted = false;
    for (int i = 0; i < count; ++i)
    {
        // std::max(total, 0.0) per lane, and mostly a power too small to move the envelope.
        const lanes::Pair power = select::max(lanes::load(total[i]), lanes::Pair {}) * 0.05;
        bool unit = lanes::all(power < negligibleEnvelopePower);
        if (unit)
            envelope[i][0] = envelope[i][1] = unitEnvelope;
        else
        {
            for (int c = 0; c < 2; ++c)
                envelope[i][c] =
                    (power[c] < negligibleEnvelopePower ? 1.0 : powSnf(10.0, power[c])) * 0.4825 + 0.518;
            unit = envelope[i][0] == unitEnvelope && envelope[i][1] == unitEnvelope;
        }
        state.unitEnvelopeRun = unit ? std::min(state.unitEnvelopeRun + 1, divisorTaps) : 0;
        wanted[i] = state.unitEnvelopeRun < divisorTaps;
        anyWanted = anyWanted || wanted[i];
    }
    const double(*envelopes)[2] =
        lineUp(state.divisorHistory, state.divisorPosition, envelope, count, anyWanted, envelopeLine);
    windowSums(envelopes, count, generated::divisorWindow, wanted, divisor);
    for (int i = 0; i < count; ++i)
        if (!wanted[i])
        {
            divisor[i][0] = state.unitEnvelopeAverage[0];
            divisor[i][1] = state.unitEnvelopeAverage[1];
        }
}
} // namespace

void initialiseOutputStage(OutputStageState& state)
{
    {
        // The same sum as a history full of unit envelopes gives.
        double history[2 * OutputStageState::divisorTaps][2];
        const double unit[2] = { unitEnvelope, unitEnvelope };
        for (int p = 0; p < OutputStageState::divisorTaps; ++p)
            push(history, p, unit);
        average(history, OutputStageState::divisorTaps - 1, generated::divisorWindow, state.unitEnvelopeAverage);
    }
    for (auto& pair : state.limiterDelayLine)
        pair[0] = pair[1] = 0.0;
    state.delayPosition = 0;
    for (int c = 0; c < 2; ++c)
    {
        state.reductionOffset[c] = 0.0;
        state.releaseFollower[c] = 0.0;
        state.reductionHold[c] = 0.0;
        state.transientFlag[c] = 0.0;
    }
}

void stepGainSmoothing(OutputStageState& state, const double (&runningMaximum)[2], double (&divisor)[2])
{
    stepGainSmoothingBlock(state, &runningMaximum, 1, &divisor);
}

void stepGainSmoothingBlock(OutputStageState& state, const double (*runningMaximum)[2], int count, double (*divisor)[2])
{
    runForThisProcessor([&] {
        for (int start = 0; start < count; start += chunkLength)
            smoothChunk(state, runningMaximum + start, std::min(chunkLength, count - start), divisor + start);
    });
}

void stepOutputStageBlock(OutputStageState& state, const double (*limiterInput)[2], const double (*divisor)[2],
                          int count, double truePeakGain, double masterOutGain, double* outputL, double* outputR)
{
    using namespace lanes;
    constexpr int lookAhead = OutputStageState::lookAhead;
    // Both channels' divisions in one; the delay line in stretches that do not wrap.
    for (int i = 0; i < count;)
    {
        const int stretch = std::min(count - i, lookAhead - state.delayPosition);
        double(*oldest)[2] = state.limiterDelayLine + state.delayPosition;
        for (int j = 0; j < stretch; ++j, ++i)
        {
            const Pair out = ((load(oldest[j]) / load(divisor[i])) * 0.977) * truePeakGain * masterOutGain;
            outputL[i] = out[0];
            outputR[i] = out[1];
            oldest[j][0] = limiterInput[i][0];
            oldest[j][1] = limiterInput[i][1];
        }
        state.delayPosition = (state.delayPosition + stretch) % lookAhead;
    }
}

void stepOutputStage(OutputStageState& state, const double (&limiterInput)[2], const double (&divisor)[2],
                     double truePeakGain, double masterOutGain, double& outputL, double& outputR)
{
    double* oldest = state.limiterDelayLine[state.delayPosition];
    outputL = ((oldest[0] / divisor[0]) * 0.977) * truePeakGain * masterOutGain;
    outputR = ((oldest[1] / divisor[1]) * 0.977) * truePeakGain * masterOutGain;
    oldest[0] = limiterInput[0];
    oldest[1] = limiterInput[1];
    state.delayPosition = (state.delayPosition + 1) % OutputStageState::lookAhead;
}

} // namespace tarsine
