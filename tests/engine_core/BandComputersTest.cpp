// The band computers' lane forms against the band-by-band steps they replace, bit for bit,
// from states and inputs at the edges: values at each comparison's threshold, signed zeros,
// infinities and numbers that are not numbers.
#include "BandComputersTestSupport.h"
#include "CoreTestSupport.h"

#include "engine/core/BandComputers.h"
#include "engine/core/BandFeedback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace tarsine;
using namespace bandtest;

namespace
{
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The thresholds the computers and the band feedback compare against, their neighbours and
// the values no comparison may mistake.
const double edges[] = { 0.0,    -0.0,  1e-9, 1e-07, 1.05e-07, 3.16e-07, 3.16e-06, 0.00316, 0.0001,
                         0.000101, 0.1, 0.101, 0.15,  0.2,      0.5,      0.8,      1.0,    1.0000001,
                         2.0,    5.0,   10.0, 2000.0, nan,      inf,      -inf,     -0.1,   -1.0 };
constexpr int numEdges = static_cast<int>(sizeof(edges) / sizeof(edges[0]));

double edge(int k)
{
    return edges[((k % numEdges) + numEdges) % numEdges];
}

// A value as its bits, every number that is not a number as one: which of them an
// operation returns (its sign, its payload) is left to the processor and the compiler's
// choice of operand order, in the scalar form as much as in the lanes.
std::uint64_t bits(double x)
{
    if (std::isnan(x))
        return 0x7ff8000000000000ull;
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Every double of the state, for a bitwise comparison (the states hold doubles only).
template <typename State>
std::vector<std::uint64_t> stateBits(const State& s)
{
    static_assert(sizeof(State) % sizeof(double) == 0, "a state of doubles");
    std::vector<double> values(sizeof(State) / sizeof(double));
    std::memcpy(values.data(), &s, sizeof(State));
    std::vector<std::uint64_t> out;
    for (double v : values)
        out.push_back(bits(v));
    return out;
}

void seed(BandGainState& s, int k)
{
    double* values = reinterpret_cast<double*>(&s);
    for (std::size_t m = 0; m < sizeof(BandGainState) / sizeof(double); ++m)
        values[m] = edge(k + 5 * static_cast<int>(m));
}

// A state whose gated and slow followers start at 0 and whose level (the level follower
// plus the drive offset) lands exactly on the given value, so the applying part's
// comparisons meet their thresholds with equality.
void placeAtThreshold(BandGainState& s, double level)
{
    s.driveTracking = 0.0;
    s.driveComplement = 0.0;
    const double q = std::max(std::max(0.0 - 0.0, 3.16e-06), 0.92 * 0.0) * 0.5;
    for (int ch = 0; ch < 2; ++ch)
    {
        s.levelFollower[ch] = level - q;
        s.gatedFollower[ch] = 0.0;
        s.slowFollower[ch] = 0.0;
    }
    s.commonLevel = -1.0;
}

void expectSameBits(const Computers& expected, const Computers& actual, const BandComputerOutputs& expectedOut,
                    const BandComputerOutputs& actualOut, int count, const char* lanes, int k)
{
    for (int band = 0; band < numBands; ++band)
        EXPECT_EQ(stateBits(expected.bands[band]), stateBits(actual.bands[band]))
            << lanes << " case " << k << " band " << band;
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(bits(expected.levels.bandMaximum[ch]), bits(actual.levels.bandMaximum[ch])) << lanes << " case " << k;
    EXPECT_EQ(stateBits(expected.levels.switchKWeighting.stage1State),
              stateBits(actual.levels.switchKWeighting.stage1State))
        << lanes << " case " << k;
    EXPECT_EQ(stateBits(expected.levels.switchKWeighting.stage2State),
              stateBits(actual.levels.switchKWeighting.stage2State))
        << lanes << " case " << k;
    EXPECT_EQ(expected.levels.switchKWeighting.firstCallPending, actual.levels.switchKWeighting.firstCallPending)
        << lanes << " case " << k;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(stateBits(expectedOut.gained[i]), stateBits(actualOut.gained[i])) << lanes << " case " << k;
        for (int lane = 0; lane < 2 * numBands; ++lane)
            EXPECT_EQ(bits(expectedOut.gain[i][lane]), bits(actualOut.gain[i][lane])) << lanes << " case " << k;
    }
}

// Steps the band-by-band reference and every lane set from the same start over the same
// inputs, and expects the same bits from each.
void expectEveryLaneSetMatchesTheReference(const Computers& start, const BandComputerInputs& in, int count,
                                           const std::vector<BandLaneSet>& laneSets, int k)
{
    auto expected = std::make_unique<Computers>(start);
    auto expectedOut = std::make_unique<BandComputerOutputs>();
    stepReference(*expected, in, count, *expectedOut);
    for (BandLaneSet set : laneSets)
    {
        auto actual = std::make_unique<Computers>(start);
        auto actualOut = std::make_unique<BandComputerOutputs>();
        stepBandComputers(actual->bands, actual->levels, in, count, *actualOut, set);
        expectSameBits(*expected, *actual, *expectedOut, *actualOut, count, set == BandLaneSet::avx ? "avx" : "sse2",
                       k);
    }
}

TEST(BandComputers, LanesMatchTheBandByBandStepsFromEdgeStates)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    constexpr int count = 3;
    for (int k = 0; k < 4 * numEdges; ++k)
    {
        auto start = std::make_unique<Computers>();
        setupBandLevels(start->levels);
        for (int band = 0; band < numBands; ++band)
            seed(start->bands[band], k + 11 * band);
        if (k % 2 == 1)
            for (BandGainState& band : start->bands)
                placeAtThreshold(band, edge(k / 2));
        start->levels.bandMaximum[0] = edge(k + 3);
        start->levels.bandMaximum[1] = edge(k + 4);

        std::vector<CrossoverBands> bands(count);
        auto in = std::make_unique<BandComputerInputs>();
        in->bands = bands.data();
        for (int i = 0; i < count; ++i)
        {
            double* lanes = &bands[static_cast<std::size_t>(i)].low.left;
            for (int lane = 0; lane < 2 * numBands; ++lane)
                lanes[lane] = edge(k + 7 * lane + 13 * i);
            for (int band = 0; band < numBands; ++band)
            {
                in->bandFactor[i][2 * band] = in->bandFactor[i][2 * band + 1] = edge(k + 3 * band + i + 1);
                in->weights[i][band] = edge(k + band + 2 * i);
            }
            in->activityRatio[i] = edge(k + 17 * i + 2);
            in->shared[i] = makeBandGainShared(edge(k + i + 9), edge(k + 2 * i + 5), edge(k + 3 * i + 8));
            in->saw[i] = sawSwitchTiming(edge(k + i + 9), static_cast<std::uint32_t>(k * 97 + i));
            in->gateOpen[i] = edge(k + i + 6);
        }

        expectEveryLaneSetMatchesTheReference(*start, *in, count, laneSets, k);
    }
}

// A loud programme drives every band's detector above 1 (the logarithm) and through its
// followers over several blocks.
TEST(BandComputers, LanesMatchTheBandByBandStepsOnALoudProgramme)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    auto expected = std::make_unique<Computers>();
    setupBandLevels(expected->levels);
    for (BandGainState& band : expected->bands)
        resetBandGain(band);
    std::vector<std::unique_ptr<Computers>> actual;
    for (std::size_t set = 0; set < laneSets.size(); ++set)
        actual.push_back(std::make_unique<Computers>(*expected));

    constexpr int count = bandComputerBlockLength;
    std::vector<CrossoverBands> bands(count);
    auto in = std::make_unique<BandComputerInputs>();
    in->bands = bands.data();
    long n = 0;
    double loudestDb = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < count; ++i, ++n)
        {
            const double swell = 0.05 + 0.5 * (1.0 + coretest::sine(1.5, n));
            bands[static_cast<std::size_t>(i)] = { { swell * coretest::sine(80.0, n), swell * coretest::sine(81.0, n) },
                                                   { swell * coretest::sine(500.0, n), -swell * coretest::sine(450.0, n) },
                                                   { swell * coretest::sine(2500.0, n), swell * coretest::sine(3000.0, n) },
                                                   { swell * coretest::sine(9000.0, n), swell * coretest::sine(7000.0, n) } };
            for (int lane = 0; lane < 2 * numBands; ++lane)
                in->bandFactor[i][lane] = 10.0;
            for (int band = 0; band < numBands; ++band)
                in->weights[i][band] = 0.5;
            in->activityRatio[i] = 0.6;
            in->shared[i] = makeBandGainShared(0.7, 1.0592 * 1.0592, 0.0008);
            in->saw[i] = sawSwitchTiming(0.7, static_cast<std::uint32_t>(n));
            in->gateOpen[i] = 1.0;
        }
        auto expectedOut = std::make_unique<BandComputerOutputs>();
        stepReference(*expected, *in, count, *expectedOut);
        for (std::size_t set = 0; set < laneSets.size(); ++set)
        {
            auto actualOut = std::make_unique<BandComputerOutputs>();
            stepBandComputers(actual[set]->bands, actual[set]->levels, *in, count, *actualOut, laneSets[set]);
            expectSameBits(*expected, *actual[set], *expectedOut, *actualOut, count,
                           laneSets[set] == BandLaneSet::avx ? "avx" : "sse2", block);
        }
        if (HasFailure())
            return;
        for (const BandGainState& band : expected->bands)
            loudestDb = std::max({ loudestDb, band.detectorDb[0], band.detectorDb[1] });
    }
    // The programme did reach the logarithm.
    EXPECT_GT(loudestDb, 3.0);
}

// The detector's peak value o placed just below, at and just above each value where its
// level in dB, 20 log10(o), crosses one of the comparisons (x above 0.5 and 2, the drive
// tracking's over above 0.5), with delta the same at both samples of the block or not, and
// with deltas so far apart that the values where x crosses 0.5 and 2 overlap. The first
// sample's comparisons reach the final states through the filters they feed.
TEST(BandComputers, LanesMatchTheBandByBandStepsAtTheDetectorThresholds)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    struct Threshold
    {
        double c;     // (db - 1) delta against c, or db against 0.6 where c is 0
        double delta; // at the first sample
        double laterDelta;
    };
    const Threshold thresholds[] = { { 0.5, 0.5, 0.5 }, { 0.5, 0.5, 0.6 }, { 0.5, 0.8, 0.45 }, { 2.0, 0.7, 0.7 },
                                     { 2.0, 0.45, 1.0 }, { 0.0, 0.9, 0.9 },  { 0.0, 0.6, 0.55 }, { 0.5, 0.2, 5.0 },
                                     { 2.0, 5.0, 0.2 },  { 2.0, 0.2, 5.0 } };
    constexpr int count = 2;
    for (const Threshold& t : thresholds)
    {
        const double peak = t.c > 0.0 ? std::pow(10.0, (1.0 + t.c / t.delta) / 20.0) : std::pow(10.0, 0.6 / 20.0);
        for (int k = -60; k <= 60; ++k)
        {
            // With no input the all-pass detector's peak is its first state less a 25th.
            const double o = peak * (1.0 + k * 5e-11);
            auto start = restingComputers(o / 0.96);
            std::vector<CrossoverBands> bands(count, CrossoverBands {});
            auto in = plainInputs(bands.data(), count, 0.5);
            for (int i = 0; i < count; ++i)
                in->shared[i].delta = i == 0 ? t.delta : t.laterDelta;

            expectEveryLaneSetMatchesTheReference(*start, *in, count, laneSets, k);
            if (HasFailure())
                return;
        }
    }
}

// One lane's detector peak placed around the lowest of its comparisons' values (and beyond
// them, or not a number) while every other lane stays far below: the lanes of a band that
// are quiet take the same level for both channels, and a single lane that is not has to
// take the whole band vector the long way, with its neighbour's comparisons still false.
// Three samples, so that the first two are not the block's last.
TEST(BandComputers, LanesMatchTheBandByBandStepsWithOneLaneNearItsComparisons)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    const double lowest = std::pow(10.0, 0.6 / 20.0);
    const double peaks[] = { lowest * (1.0 - 2e-9), lowest * (1.0 - 1e-9), lowest, lowest * (1.0 + 1e-9), 1.0,
                             1.2,                    4.0,                   inf,    nan };
    constexpr int count = 3;
    for (int lane = 0; lane < 2 * numBands; ++lane)
        for (double o : peaks)
        {
            auto start = restingComputers(0.01);
            start->bands[lane / 2].allpass[lane % 2][0] = o / 0.96;

            std::vector<CrossoverBands> bands(count, CrossoverBands {});
            auto in = plainInputs(bands.data(), count, 0.5);

            expectEveryLaneSetMatchesTheReference(*start, *in, count, laneSets, lane);
            if (HasFailure())
                return;
        }
}

// The 65 Hz switch's state from the band maximum of the block's start, with the zeroed
// K-weighting of a set-up state.
double sawSwitchFrom(double bandMaximum, const SawSwitchTiming& timing)
{
    auto levels = std::make_unique<BandLevelsState>();
    setupBandLevels(*levels);
    levels->bandMaximum[0] = levels->bandMaximum[1] = bandMaximum;
    return stepSawSwitch(*levels, timing);
}

// The largest band maximum at which the switch holds: it holds for every smaller one.
double switchEdge(const SawSwitchTiming& timing)
{
    double holds = 0.0;
    double fails = 1e3;
    for (int step = 0; step < 200 && std::nextafter(holds, fails) < fails; ++step)
    {
        const double middle = holds + 0.5 * (fails - holds);
        (sawSwitchFrom(middle, timing) > 0.5 ? holds : fails) = middle;
    }
    return holds;
}

// The switch's level placed on and around the sawtooth less 0.1, a few units in the last place
// and a few parts in ten thousand million away (inside and outside the band the lanes decide
// without the level), for sawtooths at and just above 0.1, in the middle and around 3.9 (the
// level's limit 3.8 and the 0.1), and at band maxima that are not numbers or infinite.
TEST(BandComputers, LanesMatchTheBandByBandStepsAroundTheSawSwitchEdge)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    const double saws[] = { 0.1, std::nextafter(0.1, 1.0), 0.1 + 1e-9, 0.1 + 3e-9, 1.7, 3.9 - 3e-9, 3.9 - 1e-9,
                            3.9, 3.9 + 1e-9, 3.9 + 3e-9, 3.99 };
    const double densities[] = { 0.15, 0.5, 1.0 };
    int k = 0;
    for (double density : densities)
        for (double saw : saws)
        {
            SawSwitchTiming timing = sawSwitchDensityTerms(density);
            timing.saw = saw;
            const double edgeValue = switchEdge(timing);
            if (saw == 1.7)
            {
                // The switch does change within the range searched.
                ASSERT_GT(edgeValue, 0.0);
                ASSERT_LT(edgeValue, 1e3);
            }

            std::vector<double> maxima = { nan, inf, -inf, 0.0, -edgeValue };
            for (int ulps = -3; ulps <= 3; ++ulps)
            {
                double x = edgeValue;
                for (int u = 0; u < std::abs(ulps); ++u)
                    x = std::nextafter(x, ulps < 0 ? 0.0 : inf);
                maxima.push_back(x);
            }
            for (int parts = -15; parts <= 15; ++parts)
                maxima.push_back(edgeValue * (1.0 + parts * 1e-10));

            for (double bandMaximum : maxima)
            {
                auto start = restingComputers(0.0);
                start->levels.bandMaximum[0] = bandMaximum;
                start->levels.bandMaximum[1] = 0.5 * bandMaximum;

                constexpr int count = 1;
                std::vector<CrossoverBands> bands(count, CrossoverBands {});
                auto in = plainInputs(bands.data(), count, density);
                in->saw[0] = timing;

                expectEveryLaneSetMatchesTheReference(*start, *in, count, laneSets, k++);
                if (HasFailure())
                    return;
            }
        }
}

// A loud peak (far above every detector threshold where delta is positive) with deltas for
// which the thresholds are not where a positive delta puts them: zero, negative, infinite
// and not a number, at one sample of the two or both.
TEST(BandComputers, LanesMatchTheBandByBandStepsWithDeltasThatAreNotPositive)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    const double deltas[] = { 0.0, -0.0, -0.7, -inf, inf, nan };
    int k = 0;
    for (double delta : deltas)
        for (int odd = 0; odd < 3; ++odd)
        {
            auto start = restingComputers(5.0);
            constexpr int count = 2;
            std::vector<CrossoverBands> bands(count, CrossoverBands {});
            auto in = plainInputs(bands.data(), count, 0.35);
            for (int i = 0; i < count; ++i)
                if (odd == 2 || odd == i)
                    in->shared[i].delta = delta;

            expectEveryLaneSetMatchesTheReference(*start, *in, count, laneSets, k++);
            if (HasFailure())
                return;
        }
}

TEST(BandLimitRatio, LanesMatchTheScalarStepFromEdgeStates)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    constexpr int count = 3;
    for (int k = 0; k < 4 * numEdges; ++k)
    {
        BandFeedbackState start;
        double* values = reinterpret_cast<double*>(&start);
        for (std::size_t m = 0; m < sizeof(BandFeedbackState) / sizeof(double); ++m)
            values[m] = edge(k + 3 * static_cast<int>(m));

        double peaks[count][numBands];
        double detailSwitch[count];
        BandFeedbackState expected = start;
        double expectedBefore[count][numBands];
        for (int step = 0; step < count; ++step)
        {
            const double p[numBands] = { edge(k + step), edge(k + 5 + step), edge(k + 11 - step), edge(k + 2 * step + 17) };
            std::copy(std::begin(p), std::end(p), peaks[step]);
            detailSwitch[step] = edge(k + 7 * step + 1);
            std::copy(std::begin(expected.bandLimitRatio), std::end(expected.bandLimitRatio), expectedBefore[step]);
            updateBandLimitRatio(expected, p, detailSwitch[step]);
        }

        for (BandLaneSet set : laneSets)
        {
            BandFeedbackState actual = start;
            double actualBefore[count][numBands];
            stepBandLimitRatios(actual, peaks, detailSwitch, count, actualBefore, set);
            const char* lanes = set == BandLaneSet::avx ? "avx" : "sse2";
            EXPECT_EQ(stateBits(expected), stateBits(actual)) << lanes << " case " << k;
            for (int step = 0; step < count; ++step)
                for (int band = 0; band < numBands; ++band)
                    EXPECT_EQ(bits(expectedBefore[step][band]), bits(actualBefore[step][band]))
                        << lanes << " case " << k << " step " << step;
        }
    }
}
TEST(BandActivity, LanesMatchTheScalarStepFromEdgeStates)
{
    std::vector<BandLaneSet> laneSets = { BandLaneSet::sse2 };
    if (bandComputersHaveAvx())
        laneSets.push_back(BandLaneSet::avx);

    constexpr int count = 3;
    for (int k = 0; k < 4 * numEdges; ++k)
    {
        auto start = std::make_unique<BandLevelsState>();
        setupBandLevels(*start);
        double* levels[] = { &start->bandLevelLowPass[0], &start->bandLevelLowPass[1], &start->bandLevelLowPass[2],
                             &start->bandLevelLowPass[3], &start->slowMaximumLowPass, &start->activityLowPass,
                             &start->ratioLowPass, &start->bandActivity, &start->activityRatio };
        for (int m = 0; m < 9; ++m)
            *levels[m] = edge(k + 4 * m);

        double peaks[count][numBands];
        double noise[count];
        double aboveFloor[count];
        auto expected = std::make_unique<BandLevelsState>(*start);
        double expectedRelease[count];
        double expectedRatio[count];
        for (int step = 0; step < count; ++step)
        {
            for (int band = 0; band < numBands; ++band)
                peaks[step][band] = edge(k + 3 * band + 2 * step);
            noise[step] = edge(k + step + 7);
            aboveFloor[step] = edge(k + 5 * step + 2);
            expectedRelease[step] = stepBandActivityLevels(*expected, peaks[step], noise[step], aboveFloor[step]);
            expectedRatio[step] = expected->activityRatio;
        }

        for (BandLaneSet set : laneSets)
        {
            auto actual = std::make_unique<BandLevelsState>(*start);
            double release[count];
            double ratio[count];
            stepBandActivityLevelsOverBlock(*actual, peaks, noise, aboveFloor, count, release, ratio, set);
            const char* lanes = set == BandLaneSet::avx ? "avx" : "sse2";
            for (int step = 0; step < count; ++step)
            {
                EXPECT_EQ(bits(expectedRelease[step]), bits(release[step])) << lanes << " case " << k;
                EXPECT_EQ(bits(expectedRatio[step]), bits(ratio[step])) << lanes << " case " << k;
            }
            for (int band = 0; band < numBands; ++band)
                EXPECT_EQ(bits(expected->bandLevelLowPass[band]), bits(actual->bandLevelLowPass[band])) << lanes << " case " << k;
            EXPECT_EQ(bits(expected->slowMaximumLowPass), bits(actual->slowMaximumLowPass)) << lanes << " case " << k;
            EXPECT_EQ(bits(expected->bandActivity), bits(actual->bandActivity)) << lanes << " case " << k;
            EXPECT_EQ(bits(expected->ratioLowPass), bits(actual->ratioLowPass)) << lanes << " case " << k;
        }
    }
}
} // namespace
