#pragma once

#include <cmath>
#include <cstddef>

// Ring of the gated level plus a moving mean of its squares that is read out every
// ReadPeriod steps over the newest ReadLength entries. The mean is the sum of the
// newest CycleLength + 1 squares divided by that count, kept free of drift by a
// running sum and a table of suffix sums of the previous cycle that is rebuilt
// once per CycleLength inputs.
//
// Feeding a whole read-out (and a rebuild) inside one step costs over a millisecond,
// so this form feeds the squares a few per step as their ring entries become
// available and spreads the rebuild up to the step that needs it. It performs the
// same floating-point operations in the same order as the one-shot read-out, so
// its results are bit-identical.
template <int ReadLength, int CycleLength, int ReadPeriod>
struct LongWindowLevel
{
    static_assert(CycleLength > ReadLength, "a read-out must fit inside one cycle");
    static_assert(ReadLength > ReadPeriod, "read-outs overlap");
    static_assert(ReadPeriod > 1, "the ring holds ReadLength entries, which must exceed ReadLength - ReadPeriod + 1");
    // An entry is fed at most ReadLength - ReadPeriod + 1 steps after it is
    // written (feeding outruns writing from the first step after a read-out), so
    // a ring of ReadLength entries never overwrites one still to be fed, and
    // readStart + fed stays below two ring lengths for the single wrap in feedNext.
    static constexpr int ringLength = ReadLength;
    static constexpr double divisor = CycleLength + 1.0;
    static constexpr int feedsPerStep = 8;
    static constexpr int minimumRebuildPerStep = 8;

    double ring[static_cast<std::size_t>(ringLength)] {};
    int writePos = 0;

    // Moving mean. Index 0 of the cycle arrays is unused so positions stay 1-based.
    double cycle[2][static_cast<std::size_t>(CycleLength) + 1] {};
    int rawCycle = 0;        // the array the current cycle writes into; the other holds suffix sums
    int rebuildIndex = 0;    // suffix sums are final above this index; 0 when complete
    double runningSum = 0.0;
    int position = 1;        // k: 1..CycleLength
    int countdown = 0;       // c
    double value = 0.0;

    // Feeding of the pending read-out.
    int readStart = 0;       // ring position of its oldest entry
    int fed = 0;             // squares of it given to the mean so far
};

namespace longwindow
{
template <int N, int L, int R>
void reset(LongWindowLevel<N, L, R>& lw)
{
    for (double& x : lw.ring)
        x = 0.0;
    for (auto& cycle : lw.cycle)
        for (double& x : cycle)
            x = 0.0;
    lw.writePos = 0;
    lw.rawCycle = 0;
    lw.rebuildIndex = 0;
    lw.runningSum = 0.0;
    lw.value = 0.0;

    // The read-out on the first step sees only the cleared ring. Feeding its zeros
    // leaves the sum and table at zero and just moves the position on by N, so that
    // read-out is settled here instead of in the audio step.
    lw.position = N + 1;
    lw.countdown = N - 1;
    lw.readStart = 0;
    lw.fed = N;
}

// Extends the suffix sums count indices further down (never below index 1).
// The running sum stays in a register instead of going through memory between
// additions; the additions themselves are the same, in the same order.
template <int N, int L, int R>
inline void rebuildSome(LongWindowLevel<N, L, R>& lw, int count)
{
    double* suffix = lw.cycle[1 - lw.rawCycle];
    int index = lw.rebuildIndex;
    const int stop = index - count > 0 ? index - count : 0;
    if (index <= stop)
        return;
    double sum = suffix[index + 1];
    for (; index > stop; --index)
    {
        sum = suffix[index] + sum;
        suffix[index] = sum;
    }
    lw.rebuildIndex = index;
}

// One input of the moving mean, exactly as the one-shot form takes it.
template <int N, int L, int R>
inline void feedOne(LongWindowLevel<N, L, R>& lw, double x)
{
    lw.runningSum += x;
    if (lw.countdown == 0)
    {
        if (lw.rebuildIndex >= lw.position)
            rebuildSome(lw, lw.rebuildIndex - lw.position + 1);
        lw.value = (lw.runningSum + lw.cycle[1 - lw.rawCycle][lw.position]) / LongWindowLevel<N, L, R>::divisor;
    }
    lw.cycle[lw.rawCycle][lw.position] = x;

    if (lw.position == L)
    {
        // The finished cycle becomes the suffix table; an unfinished rebuild of
        // the one before is no longer needed.
        lw.rawCycle = 1 - lw.rawCycle;
        lw.rebuildIndex = L - 1;
        lw.runningSum = 0.0;
        lw.position = 1;
    }
    else
    {
        ++lw.position;
    }
    lw.countdown = lw.countdown > 0 ? lw.countdown - 1 : N - 1;
}

template <int N, int L, int R>
inline void feedNext(LongWindowLevel<N, L, R>& lw)
{
    int index = lw.readStart + lw.fed;
    if (index >= LongWindowLevel<N, L, R>::ringLength)
        index -= LongWindowLevel<N, L, R>::ringLength;
    const double level = lw.ring[index];
    feedOne(lw, level * level);
    ++lw.fed;
}

// Writes this step's gated level into the ring.
template <int N, int L, int R>
inline void push(LongWindowLevel<N, L, R>& lw, double gatedLevel)
{
    lw.ring[lw.writePos] = gatedLevel;
}

// Advances the pending read-out after this step's ring write. counter is the
// long-window counter (steps since the last read-out, 0 on read-out steps).
// Returns true on read-out steps, with rms set to the square root of the mean.
template <int N, int L, int R>
inline bool advance(LongWindowLevel<N, L, R>& lw, int counter, double& rms)
{
    constexpr int ringLength = LongWindowLevel<N, L, R>::ringLength;
    bool readOut = false;

    if (counter == 0)
    {
        while (lw.fed < N)
            feedNext(lw);
        rms = std::sqrt(lw.value);
        readOut = true;

        // The next read-out ends R steps ahead and takes the N entries before it.
        int start = lw.writePos + R - N;
        start %= ringLength;
        if (start < 0)
            start += ringLength;
        lw.readStart = start;
        lw.fed = 0;
    }
    else
    {
        // Entries of the pending read-out written so far, this step's included.
        const int available = counter - R + N + 1;
        const int limit = available < N ? available : N;
        for (int i = 0; i < LongWindowLevel<N, L, R>::feedsPerStep && lw.fed < limit; ++i)
            feedNext(lw);

        if (lw.rebuildIndex > 0)
        {
            // Suffix index that the pending read-out's value will need, if its
            // last input falls into the current cycle.
            const int readPosition = lw.position + (N - lw.fed) - 1;
            if (readPosition <= L && lw.rebuildIndex >= readPosition)
            {
                // The read happens when the last input is fed, at the latest on
                // the step before the read-out; the rebuild must be done by then.
                const int needed = lw.rebuildIndex - readPosition + 1;
                const int stepsLeft = R - 1 - counter > 1 ? R - 1 - counter : 1;
                int quota = (needed + stepsLeft - 1) / stepsLeft;
                if (quota < LongWindowLevel<N, L, R>::minimumRebuildPerStep)
                    quota = LongWindowLevel<N, L, R>::minimumRebuildPerStep;
                rebuildSome(lw, quota);
            }
        }
    }

    lw.writePos = lw.writePos + 1 == ringLength ? 0 : lw.writePos + 1;
    return readOut;
}
} // namespace longwindow
