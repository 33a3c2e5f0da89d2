// The streamed long-window read-out must give bit for bit what feeding a whole
// read-out within one step gives. The reference below is that one-shot form,
// written out plainly.
#include "engine/core/IntegratedLoudness.h"
#include "engine/core/LongWindowLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tarsine;

namespace
{
template <int N, int L, int R>
struct OneShotLongWindow
{
    std::vector<double> ring = std::vector<double>(2 * N, 0.0);
    int writePos = 0;
    double s = 0.0;
    std::vector<double> partial = std::vector<double>(L + 1, 0.0);
    int k = 1;
    int c = N - 1;
    double value = 0.0;

    void feed(double x)
    {
        s += x;
        if (c == 0)
            value = (s + partial[static_cast<size_t>(k)]) / (L + 1.0);
        partial[static_cast<size_t>(k)] = x;
        if (k == L)
        {
            for (int j = L - 1; j >= 1; --j)
                partial[static_cast<size_t>(j)] += partial[static_cast<size_t>(j + 1)];
            s = 0.0;
            k = 1;
        }
        else
        {
            ++k;
        }
        c = c > 0 ? c - 1 : N - 1;
    }

    // Returns true on read-out steps with the new root mean square.
    bool step(double level, int counter, double& rms)
    {
        ring[static_cast<size_t>(writePos)] = level;
        bool readOut = false;
        if (counter == 0)
        {
            for (int i = N; i >= 1; --i)
            {
                const double x = ring[static_cast<size_t>((writePos - i + 2 * N) % (2 * N))];
                feed(x * x);
            }
            rms = std::sqrt(value);
            readOut = true;
        }
        writePos = (writePos + 1) % (2 * N);
        return readOut;
    }
};

// Gated levels as the gate produces them: runs of held values with jumps, at most one
// jump in each block of minimumRun steps.
struct LevelSource
{
    std::mt19937 random;
    int minimumRun;
    double level = 0.5;
    long jumpStep = 0;

    LevelSource(unsigned seed, int run) : random(seed), minimumRun(run) { pickJump(0); }

    void pickJump(long blockStart)
    {
        // Most blocks jump, anywhere in the block, so two jumps can be as close as the
        // end of one block and the start of the next. Without a minimum run, a jump on
        // about one step in fifty.
        std::uniform_int_distribution<long> offset(0, minimumRun - 1);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        jumpStep = uniform(random) < (minimumRun == 1 ? 0.02 : 0.9) ? blockStart + offset(random) : -1;
    }

    double next(long step)
    {
        if (step == jumpStep)
        {
            std::uniform_real_distribution<double> uniform(0.0, 1.0);
            level = uniform(random) < 0.1 ? 0.0 : std::pow(10.0, -3.0 * uniform(random));
        }
        if ((step + 1) % minimumRun == 0)
            pickJump(step + 1);
        return level;
    }
};

template <int N, int L, int R, int M = 1>
void expectIdentical(long steps, unsigned seed)
{
    auto streamed = std::make_unique<LongWindowLevel<N, L, R, M>>();
    longwindow::reset(*streamed);
    OneShotLongWindow<N, L, R> reference;

    LevelSource source(seed, M);
    int counter = 0;
    long readOuts = 0;
    for (long step = 0; step < steps; ++step)
    {
        const double level = source.next(step);
        double expected = -1.0;
        double actual = -2.0;
        longwindow::push(*streamed, level);
        const bool streamedRead = longwindow::advance(*streamed, counter, actual);
        const bool referenceRead = reference.step(level, counter, expected);
        ASSERT_EQ(streamedRead, referenceRead) << "step " << step;
        if (referenceRead)
        {
            ASSERT_EQ(std::memcmp(&actual, &expected, sizeof(double)), 0)
                << "step " << step << ": " << actual << " vs " << expected;
            ++readOuts;
        }
        counter = counter + 1 == R ? 0 : counter + 1;
    }
    EXPECT_GT(readOuts, 2);
}

// Small windows run through every alignment of the cycle of suffix sums
// against the read-outs, including cycle ends in a read-out's last inputs.
TEST(LongWindowLevel, StreamedReadOutIsBitIdenticalToOneShot_SmallWindows)
{
    expectIdentical<16, 19, 4>(20000, 1);
    expectIdentical<12, 13, 3>(20000, 2);
    expectIdentical<40, 47, 10>(40000, 3);
    expectIdentical<64, 113, 16>(40000, 4);
    expectIdentical<400, 449, 100>(400000, 5);
}

// Levels with a minimum run, kept as runs of equal values: a jump in nearly every block,
// so the run lists come close to full, in every alignment of read-outs against cycles.
TEST(LongWindowLevel, StreamedReadOutIsBitIdenticalToOneShot_LevelsInRuns)
{
    expectIdentical<400, 449, 100, 7>(400000, 7);
    expectIdentical<64, 113, 16, 3>(40000, 8);
}

TEST(LongWindowLevel, StreamedReadOutIsBitIdenticalToOneShot_CoreWindow)
{
    expectIdentical<409600, 409649, 102400, 4800>(102400 * 9 + 1, 6);
}

// Work of one step of the streamed read-out: squares fed plus suffix sums built.
struct Progress
{
    int fed;
    int rawCycle;
    int rebuildIndex;
};

template <int N, int L, int R, int M>
Progress progressOf(const LongWindowLevel<N, L, R, M>& level)
{
    return { level.fed, level.rawCycle, level.rebuildIndex };
}

long stepWork(const Progress& before, const Progress& after, bool readOut, int readLength, int cycleLength)
{
    const long fed = readOut ? readLength - before.fed : after.fed - before.fed;
    const bool cycleEnded = after.rawCycle != before.rawCycle;
    const long rebuilt = (cycleEnded ? cycleLength - 1 : before.rebuildIndex) - after.rebuildIndex;
    return fed + rebuilt;
}

// The hardest alignment: a cycle of the suffix sums ends 49 inputs before a
// read-out's last input, so almost the whole rebuild must happen in the 48
// steps before that input arrives.
// That is the least spreading that keeps the result bit-identical; everywhere
// else a step does a few units of work.
TEST(LongWindowLevel, ReadOutWorkIsSpreadOverTheStepsEvenInTheHardestAlignment)
{
    using Level = CoreLongWindowLevel;
    auto level = std::make_unique<Level>();
    longwindow::reset(*level);
    level->position = 98;

    long worst = 0;
    long total = 0;
    long busySteps = 0;
    int counter = 0;
    double rms = 0.0;
    for (long step = 0; step <= 2 * 102400; ++step)
    {
        const Progress before = progressOf(*level);
        longwindow::push(*level, 0.01 * static_cast<double>(1 + (step / 4800) % 7));
        const bool readOut = longwindow::advance(*level, counter, rms);
        const long work = step == 0 ? 0 : stepWork(before, progressOf(*level), readOut, 409600, 409649);
        worst = std::max(worst, work);
        total += work;
        busySteps += work > 16 ? 1 : 0;
        counter = counter + 1 == 102400 ? 0 : counter + 1;
    }
    EXPECT_GT(total, 409600 + 409600);
    EXPECT_LT(worst, 409649 / 48 + 64);
    EXPECT_LE(busySteps, 50);
}

TEST(LongWindowLevel, FirstReadOutAfterResetSeesOnlyZeros)
{
    auto lw = std::make_unique<LongWindowLevel<16, 19, 4>>();
    longwindow::reset(*lw);
    double rms = -1.0;
    longwindow::push(*lw, 0.7);
    ASSERT_TRUE(longwindow::advance(*lw, 0, rms));
    EXPECT_EQ(rms, 0.0);
}

TEST(LongWindowLevel, ConstantLevelReadsBackOnceTheWindowIsFull)
{
    auto lw = std::make_unique<LongWindowLevel<16, 19, 4>>();
    longwindow::reset(*lw);
    double rms = 0.0;
    int counter = 0;
    for (int step = 0; step <= 40; ++step)
    {
        longwindow::push(*lw, 0.1);
        longwindow::advance(*lw, counter, rms);
        counter = (counter + 1) % 4;
    }
    EXPECT_NEAR(rms, 0.1, 1e-15);
}
} // namespace
