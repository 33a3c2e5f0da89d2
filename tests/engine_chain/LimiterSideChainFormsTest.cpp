// The side chain's AVX form against its baseline form, run by run, bit for bit: the allpass
// chain works in groups whose first and last steps take each block alone, so every run length
// up to a whole block is tried, on states that are not numbers where a peak must skip them.
#include "engine/core/InstructionSetChoice.h"
#include "engine/core/LimiterSideChain.h"
#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

using namespace tarsine;

namespace
{
constexpr int maxRun = 64;

struct SideChainRun
{
    double staged[maxRun][2];
    double divisor[maxRun];
    double targetToCeiling[maxRun];
    double noise[maxRun];
};

// A loud, changing pair: the limiter acts on some samples and not on others.
SideChainRun makeRun(long start, int count)
{
    SideChainRun r {};
    for (int i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(start + i);
        r.staged[i][0] = 0.9 * std::sin(0.031 * t) + 0.4 * std::sin(0.77 * t);
        r.staged[i][1] = 0.7 * std::sin(0.043 * t) - 0.5 * std::sin(1.3 * t);
        r.divisor[i] = 1.0 + 0.2 * std::sin(0.001 * t);
        r.targetToCeiling[i] = 0.35;
        r.noise[i] = std::sin(12.9898 * t);
    }
    return r;
}

struct FormsCase
{
    const char* name;
    void (*spoil)(LimiterSideChainState&);
};

class LimiterSideChainForms : public ::testing::TestWithParam<FormsCase>
{
protected:
    void TearDown() override { requireBaselineForms(false); }
};

TEST_P(LimiterSideChainForms, AvxFormGivesTheBaselineBitsForEveryRunLength)
{
    requireBaselineForms(false);
    if (! avxFormsInUse())
        GTEST_SKIP() << "no AVX forms on this processor";

    auto baseline = std::make_unique<LimiterSideChainState>();
    initialiseLimiterSideChain(*baseline);
    baseline->startRamp = 0.5;
    GetParam().spoil(*baseline);
    auto avx = std::make_unique<LimiterSideChainState>(*baseline);

    long n = 0;
    int mismatches = 0;
    // Every length once, then every length again with the states the first pass left.
    for (int pass = 0; pass < 2; ++pass)
        for (int count = 1; count <= maxRun && mismatches < 10; ++count)
        {
            const SideChainRun r = makeRun(n, count);
            double input[2][maxRun][2];
            double maxima[2][maxRun][2];
            LimiterSideChainState* states[] = { baseline.get(), avx.get() };
            for (int form = 0; form < 2; ++form)
            {
                requireBaselineForms(form == 0);
                finishLimiterSideChain(*states[form], r.staged, r.divisor, r.targetToCeiling, r.noise, count,
                                       input[form], maxima[form]);
            }
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 2; ++c)
                    if (bitsOf(input[0][i][c]) != bitsOf(input[1][i][c]) || bitsOf(maxima[0][i][c]) != bitsOf(maxima[1][i][c]))
                    {
                        ADD_FAILURE() << "run of " << count << ", sample " << i << ", channel " << c << ": maximum "
                                      << maxima[1][i][c] << " against " << maxima[0][i][c];
                        ++mismatches;
                    }
            for (int b = 0; b < LimiterSideChainState::allpassBlocks; ++b)
                for (int c = 0; c < 2; ++c)
                    if (bitsOf(baseline->allpass[b].p[c]) != bitsOf(avx->allpass[b].p[c])
                        || bitsOf(baseline->allpass[b].q[c]) != bitsOf(avx->allpass[b].q[c]))
                    {
                        ADD_FAILURE() << "run of " << count << ": allpass block " << b << ", channel " << c;
                        ++mismatches;
                    }
            n += count;
        }
    EXPECT_EQ(mismatches, 0);
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    States, LimiterSideChainForms,
    ::testing::Values(
        FormsCase { "Settled", [](LimiterSideChainState&) {} },
        // From the last block of the first group on, the right channel's outputs are not numbers
        // while the chain's input is: each peak is the largest of the rest.
        FormsCase { "RightBlockThreeNotANumber", [](LimiterSideChainState& s) { s.allpass[3].q[1] = notANumber; } },
        // The last block alone: only the last candidate of each peak is not a number.
        FormsCase { "LastBlockNotANumber", [](LimiterSideChainState& s) { s.allpass[14].p[0] = notANumber; } },
        // The chain's input itself: the peak is not a number either.
        FormsCase { "RestorationNotANumber",
                    [](LimiterSideChainState& s) { s.restorationHistory[0][0] = notANumber; } }),
    [](const ::testing::TestParamInfo<FormsCase>& param) { return std::string(param.param.name); });
} // namespace
