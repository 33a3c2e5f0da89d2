#pragma once

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarsine
{

// Ring of the gated level plus a moving mean of its squares that is read out every
// ReadPeriod steps over the newest ReadLength entries. The mean is the sum of the
// newest CycleLength + 1 squares divided by that count, kept free of drift by a
// running sum and suffix sums of the previous cycle, taken afresh once per
// CycleLength inputs.
//
// Feeding a whole read-out (and the suffix sums) inside one step costs over a
// millisecond, so this form feeds the squares a few per step as their ring entries
// become available and spreads the suffix sums up to the step that needs them. It
// performs the same floating-point operations in the same order as the one-shot
// read-out, so its results are bit-identical.
//
// Memory: the level is held constant for long stretches (it can change at most once
// in each aligned block of MinimumRun steps), so the ring and the cycle's inputs are
// kept as runs of equal values, a few kilobytes instead of megabytes. The suffix sums
// are needed at no more than two positions per cycle, which are known when the cycle
// starts; only the running suffix sum is kept, and its value at those positions.
template <int ReadLength, int CycleLength, int ReadPeriod, int MinimumRun = 1>
struct LongWindowLevel
{
    static_assert(CycleLength > ReadLength, "a read-out must fit inside one cycle");
    static_assert(ReadLength > ReadPeriod, "read-outs overlap");
    static_assert(CycleLength < 2 * ReadLength, "at most two values are read in one cycle");
    static_assert(MinimumRun >= 1, "a run holds at least one entry");
    static constexpr double divisor = CycleLength + 1.0;
    static constexpr int feedsPerStep = 8;
    static constexpr int minimumRebuildPerStep = 8;

    // A stretch of m consecutive entries (or inputs) holds at most m / MinimumRun + 2
    // changes; a cycle's inputs come from at most three read-outs, each a stretch of
    // the ring, so a margin of 16 covers the joins. The margin is far wider (it costs
    // only tens of kilobytes) so that a caller that changes the level more often than
    // promised, as a test driving the stage step by step may, still gets exact results
    // for up to two thousand extra changes per cycle.
    static constexpr int runCapacity = CycleLength / MinimumRun + 2048;

    struct Run
    {
        double value;
        std::int64_t start; // index of the run's first entry (ring: step; cycle: position)
    };

    // ---- ring of gated levels: runs in a circular list, oldest first ----------
    // Entries before the first step read as 0.
    Run ringRuns[static_cast<std::size_t>(runCapacity)] {};
    int ringFirst = 0;          // list index of the oldest run kept
    int ringCount = 0;
    std::int64_t writeIndex = 0; // step index of this step's entry

    // Feeding of the pending read-out.
    std::int64_t readStart = 0; // step index of its oldest entry
    int fed = 0;                // squares of it given to the mean so far
    int readRun = 0;            // list index of the run holding entry readStart + fed

    // ---- moving mean ------------------------------------------------------
    // Inputs of the current and of the previous cycle as runs by position (1-based);
    // positions not yet written read as 0.
    Run cycleRuns[2][static_cast<std::size_t>(runCapacity)] {};
    int cycleRunCount[2] {};
    int rawCycle = 0;        // the list the current cycle writes into; the other is the previous cycle
    double runningSum = 0.0;
    int position = 1;        // k: 1..CycleLength
    int countdown = 0;       // c
    double value = 0.0;

    // Suffix sums of the previous cycle, taken from its last position downwards.
    int rebuildIndex = 0;    // suffix sums are known above this index
    int rebuildStop = 0;     // the lowest index a value read needs, less one
    double suffixSum = 0.0;  // the suffix sum at rebuildIndex + 1
    int suffixRun = 0;       // the previous cycle's run holding rebuildIndex (when above rebuildStop)
    int savedPosition = 0;   // the higher of two positions read in one cycle (0: none)
    double savedSuffixSum = 0.0;
};

namespace longwindow
{
namespace detail
{
inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// Appends one value at index to a run list whose runs start at increasing indices.
// Returns false when the list is full (never, while the level keeps its minimum run).
template <typename Run, std::size_t Capacity>
inline bool appendRun(Run (&runs)[Capacity], int first, int& count, double x, std::int64_t index)
{
    if (count > 0 && sameBits(runs[(static_cast<std::size_t>(first + count - 1)) % Capacity].value, x))
        return true;
    if (count == static_cast<int>(Capacity))
        return false;
    runs[static_cast<std::size_t>(first + count) % Capacity] = { x, index };
    ++count;
    return true;
}

// The next read-out value is taken when the countdown reaches 0; the suffix sums it
// needs, if that falls in the current cycle, and the one after it.
template <int N, int L, int R, int M>
inline void planSuffixSums(LongWindowLevel<N, L, R, M>& lw)
{
    const int first = lw.position + lw.countdown;
    lw.rebuildStop = first <= L ? first - 1 : lw.rebuildIndex;
    lw.savedPosition = first + N <= L ? first + N : 0;
}

// The previous cycle's input at the given position, with its run found from the
// run that held the position above it.
template <int N, int L, int R, int M>
inline double previousInput(LongWindowLevel<N, L, R, M>& lw, int index)
{
    const int previous = 1 - lw.rawCycle;
    while (lw.suffixRun > 0 && lw.cycleRuns[previous][lw.suffixRun].start > index)
        --lw.suffixRun;
    if (lw.cycleRunCount[previous] == 0 || lw.cycleRuns[previous][lw.suffixRun].start > index)
        return 0.0;
    return lw.cycleRuns[previous][lw.suffixRun].value;
}
} // namespace detail

template <int N, int L, int R, int M>
void reset(LongWindowLevel<N, L, R, M>& lw)
{
    lw.ringFirst = 0;
    lw.ringCount = 1;
    lw.ringRuns[0] = { 0.0, -static_cast<std::int64_t>(N) - R };
    lw.writeIndex = 0;
    lw.readRun = 0;

    lw.cycleRunCount[0] = 0;
    lw.cycleRunCount[1] = 0;
    lw.rawCycle = 0;
    lw.runningSum = 0.0;
    lw.value = 0.0;

    // The read-out on the first step sees only the cleared ring. Feeding its zeros
    // leaves the sum and the suffix sums at zero and just moves the position on by
    // N, so that read-out is settled here instead of in the audio step.
    lw.position = N + 1;
    lw.countdown = N - 1;
    lw.readStart = -static_cast<std::int64_t>(N);
    lw.fed = N;

    // The previous cycle is all zeros: every suffix sum is 0.
    lw.rebuildIndex = 0;
    lw.suffixSum = 0.0;
    lw.suffixRun = 0;
    lw.savedSuffixSum = 0.0;
    detail::planSuffixSums(lw);
    lw.rebuildStop = 0;
}

// Extends the suffix sums count indices further down, never below the lowest index a
// value read needs. Each addition is the one the full table would make, in the same
// order; within a run the added value stays in a register.
template <int N, int L, int R, int M>
inline void rebuildSome(LongWindowLevel<N, L, R, M>& lw, int count)
{
    int index = lw.rebuildIndex;
    const int stop = index - count > lw.rebuildStop ? index - count : lw.rebuildStop;
    if (index <= stop)
        return;
    double sum = lw.suffixSum;
    while (index > stop)
    {
        const double x = detail::previousInput(lw, index);
        const int runStart = static_cast<int>(lw.cycleRuns[1 - lw.rawCycle][lw.suffixRun].start);
        int low = runStart - 1 > stop ? runStart - 1 : stop;
        if (lw.cycleRunCount[1 - lw.rawCycle] == 0 || runStart > index)
            low = stop;
        if (lw.savedPosition > low && lw.savedPosition <= index)
        {
            for (; index >= lw.savedPosition; --index)
                sum = x + sum;
            lw.savedSuffixSum = sum;
        }
        for (; index > low; --index)
            sum = x + sum;
    }
    lw.suffixSum = sum;
    lw.rebuildIndex = index;
}

// One input of the moving mean, exactly as the one-shot form takes it.
template <int N, int L, int R, int M>
inline void feedOne(LongWindowLevel<N, L, R, M>& lw, double x)
{
    lw.runningSum += x;
    if (lw.countdown == 0)
    {
        if (lw.rebuildIndex >= lw.position)
            rebuildSome(lw, lw.rebuildIndex - lw.position + 1);
        const double suffix = lw.position == lw.savedPosition ? lw.savedSuffixSum : lw.suffixSum;
        assert(lw.position == lw.savedPosition || lw.position == lw.rebuildIndex + 1 || lw.suffixSum == 0.0);
        lw.value = (lw.runningSum + suffix) / LongWindowLevel<N, L, R, M>::divisor;
    }
    {
        constexpr std::size_t capacity = static_cast<std::size_t>(LongWindowLevel<N, L, R, M>::runCapacity);
        const bool kept = detail::appendRun<typename LongWindowLevel<N, L, R, M>::Run, capacity>(
            lw.cycleRuns[lw.rawCycle], 0, lw.cycleRunCount[lw.rawCycle], x, lw.position);
        assert(kept && "the level changed more often than its minimum run allows");
        (void) kept;
    }

    const bool cycleEnds = lw.position == L;
    if (cycleEnds)
    {
        // The finished cycle is now the previous one; an unfinished suffix sum of
        // the one before is no longer needed.
        lw.rawCycle = 1 - lw.rawCycle;
        lw.cycleRunCount[lw.rawCycle] = 0;
        lw.runningSum = 0.0;
        lw.position = 1;
    }
    else
    {
        ++lw.position;
    }
    lw.countdown = lw.countdown > 0 ? lw.countdown - 1 : N - 1;

    if (cycleEnds)
    {
        const int previous = 1 - lw.rawCycle;
        lw.suffixRun = lw.cycleRunCount[previous] - 1;
        lw.suffixSum = lw.cycleRuns[previous][lw.suffixRun].value; // the input at position L
        lw.rebuildIndex = L - 1;
        detail::planSuffixSums(lw);
        if (lw.savedPosition == L)
            lw.savedSuffixSum = lw.suffixSum;
    }
}

// Feeds up to count (at least 1) of the pending read-out's next entries, returns how many.
// Entries of one run that neither end a cycle nor take a value give the mean only their
// squares' sum (added one by one, as feedOne adds them) and move the position on, so they
// are fed together; any other entry goes through feedOne.
template <int N, int L, int R, int M>
inline int feedRun(LongWindowLevel<N, L, R, M>& lw, int count)
{
    constexpr int capacity = LongWindowLevel<N, L, R, M>::runCapacity;
    const std::int64_t index = lw.readStart + lw.fed;
    const int end = (lw.ringFirst + lw.ringCount) % capacity;
    int next = lw.readRun + 1 == capacity ? 0 : lw.readRun + 1;
    while (next != end && lw.ringRuns[next].start <= index)
    {
        lw.readRun = next;
        next = next + 1 == capacity ? 0 : next + 1;
    }
    const double level = lw.ringRuns[lw.readRun].value;
    const double x = level * level;

    if (lw.countdown == 0 || lw.position == L || count == 1)
    {
        feedOne(lw, x);
        ++lw.fed;
        return 1;
    }

    // Every entry fed here has a countdown above 0 and a position below L.
    std::int64_t batch = count;
    if (next != end && lw.ringRuns[next].start - index < batch)
        batch = lw.ringRuns[next].start - index;
    if (lw.countdown < batch)
        batch = lw.countdown;
    if (L - lw.position < batch)
        batch = L - lw.position;
    const int m = static_cast<int>(batch);

    double sum = lw.runningSum;
    for (int i = 0; i < m; ++i)
        sum += x;
    lw.runningSum = sum;
    {
        constexpr std::size_t runs = static_cast<std::size_t>(capacity);
        const bool kept = detail::appendRun<typename LongWindowLevel<N, L, R, M>::Run, runs>(
            lw.cycleRuns[lw.rawCycle], 0, lw.cycleRunCount[lw.rawCycle], x, lw.position);
        assert(kept && "the level changed more often than its minimum run allows");
        (void) kept;
    }
    lw.position += m;
    lw.countdown -= m;
    lw.fed += m;
    return m;
}

// Writes this step's gated level into the ring.
template <int N, int L, int R, int M>
inline void push(LongWindowLevel<N, L, R, M>& lw, double gatedLevel)
{
    constexpr std::size_t capacity = static_cast<std::size_t>(LongWindowLevel<N, L, R, M>::runCapacity);
    const bool kept = detail::appendRun<typename LongWindowLevel<N, L, R, M>::Run, capacity>(
        lw.ringRuns, lw.ringFirst, lw.ringCount, gatedLevel, lw.writeIndex);
    assert(kept && "the level changed more often than its minimum run allows");
    (void) kept;
}

// Advances the pending read-out after this step's ring write. counter is the
// long-window counter (steps since the last read-out, 0 on read-out steps).
// Returns true on read-out steps, with rms set to the square root of the mean.
template <int N, int L, int R, int M>
inline bool advance(LongWindowLevel<N, L, R, M>& lw, int counter, double& rms)
{
    constexpr int capacity = LongWindowLevel<N, L, R, M>::runCapacity;
    bool readOut = false;

    if (counter == 0)
    {
        while (lw.fed < N)
            feedRun(lw, N - lw.fed);
        rms = std::sqrt(lw.value);
        readOut = true;

        // The next read-out ends R steps ahead and takes the N entries before it;
        // nothing older is read again.
        lw.readStart = lw.writeIndex + R - N;
        lw.fed = 0;
        while (lw.ringCount > 1)
        {
            const int second = lw.ringFirst + 1 == capacity ? 0 : lw.ringFirst + 1;
            if (lw.ringRuns[second].start > lw.readStart)
                break;
            lw.ringFirst = second;
            --lw.ringCount;
        }
        lw.readRun = lw.ringFirst;
    }
    else
    {
        // Entries of the pending read-out written so far, this step's included.
        const int available = counter - R + N + 1;
        const int limit = available < N ? available : N;
        for (int budget = LongWindowLevel<N, L, R, M>::feedsPerStep; budget > 0 && lw.fed < limit;)
            budget -= feedRun(lw, budget < limit - lw.fed ? budget : limit - lw.fed);

        if (lw.rebuildIndex > lw.rebuildStop)
        {
            // Suffix index that the pending read-out's value will need, if its
            // last input falls into the current cycle.
            const int readPosition = lw.position + (N - lw.fed) - 1;
            if (readPosition <= L && lw.rebuildIndex >= readPosition)
            {
                // The read happens when the last input is fed, at the latest on
                // the step before the read-out; the suffix sum must be ready by then.
                const int needed = lw.rebuildIndex - readPosition + 1;
                const int stepsLeft = R - 1 - counter > 1 ? R - 1 - counter : 1;
                int quota = (needed + stepsLeft - 1) / stepsLeft;
                if (quota < LongWindowLevel<N, L, R, M>::minimumRebuildPerStep)
                    quota = LongWindowLevel<N, L, R, M>::minimumRebuildPerStep;
                rebuildSome(lw, quota);
            }
        }
    }

    ++lw.writeIndex;
    return readOut;
}
} // namespace longwindow

} // namespace tarsine
