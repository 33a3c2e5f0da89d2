/*
 * Checks that the block forms of the filter cascades give the same bits as the one-sample steps,
 * and that the pipelined stage runner keeps sample order. Fixed gain sections and transposed
 * biquads are stepped one sample at a time as the reference; the same tables, paired by
 * pairedSections, are run in each block form over several block lengths, with and without AVX,
 * carrying their states from block to block. Edge inputs put signed zeros, subnormals, overflowing
 * values, infinities and NaN on one channel while the other carries ordinary values. A last test
 * runs two chains side by side, one of them filtered in place.
 */
#include "engine/core/BlockPipeline.h"
#include "engine/core/KWeighting.h"
#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace tarsine;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double quietNaN = std::numeric_limits<double>::quiet_NaN();
// The smallest positive subnormal.
constexpr double tiny = std::numeric_limits<double>::denorm_min();

// The bits, with every NaN alike: which of two NaN operands a commutative operation passes
// on is the compiler's choice of operand order, in the one-sample steps as much as here.
std::uint64_t valueBitsOf(double x)
{
    // Any NaN maps to one fixed bit pattern, so NaNs that differ in sign or payload still match;
    // every other value is compared on all its bits, so 0.0 and -0.0 differ.
    return std::isnan(x) ? bitsOf(quietNaN) : bitsOf(x);
}

// Three gain sections run in this order; the scalar reference reads this table directly and the
// block forms read its paired form, so both filter with the same coefficients.
constexpr GainSection gainSections[3] = {
    { 0.9983637567395806, -2.0, 1.0, -1.9967221676279705, 0.9967328593303516 },
    { 0.35400255452967727, 0.0, -1.0, 1.6645463116215296, 0.7400194944571252 },
    { 1.0866921493581536, 1.6546594281967386, 1.0, 1.4123845374204467, 0.9188822784347058 },
};
constexpr Biquad biquads[3] = {
    { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 },
    { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 },
    { 0.5, 0.0, 0.0, -0.25, 0.0 },
};
// Built at compile time; only the block forms read the paired tables.
constexpr auto pairedGainSections = pairedSections(gainSections);
constexpr auto pairedBiquads = pairedSections(biquads);

// Inputs that reach every corner of the arithmetic: signed zeros, the smallest subnormal,
// values that overflow to infinity within a section, infinities and NaN (which then stays
// in the states), each on one channel while the other carries ordinary programme.
std::vector<StereoSample> edgeInputs()
{
    // Each special goes on one channel for three samples in a row, once on the left and once on
    // the right, giving 2 × 11 × 3 = 66 samples, which is more than one 64-sample block.
    const double specials[] = { 0.0, -0.0, tiny, -tiny, 1e308, -1e308, inf, -inf, quietNaN, 0.5, -0.25 };
    std::vector<StereoSample> inputs;
    for (int round = 0; round < 2; ++round)
        for (double special : specials)
            for (int i = 0; i < 3; ++i)
            {
                // The other channel steps through multiples of 0.3 from -1.5 to 1.5: sample 0 gets
                // -1.5, sample 1 gets (7 - 5) × 0.3 = 0.6, sample 2 gets (3 - 5) × 0.3 = -0.6.
                const double ordinary = 0.3 * static_cast<double>((static_cast<int>(inputs.size()) * 7) % 11 - 5);
                inputs.push_back(round == 0 ? StereoSample { special, ordinary } : StereoSample { ordinary, special });
            }
    return inputs;
}

// The one-sample steps of the filter primitives, channel by channel.
std::vector<StereoSample> scalarReference(bool transposed, std::vector<StereoSample> x)
{
    // One state per section and channel, carried across the whole input so filter memory runs from
    // sample to sample.
    SectionState states[3][2];
    // Each sample passes through sections 0, 1 and 2 in order, with left and right filtered
    // independently.
    for (StereoSample& sample : x)
        for (int i = 0; i < 3; ++i)
        {
            sample.left = transposed ? stepTransposedBiquad(states[i][0], sample.left, biquads[i])
                                     : stepGainSection(states[i][0], sample.left, gainSections[i]);
            sample.right = transposed ? stepTransposedBiquad(states[i][1], sample.right, biquads[i])
                                      : stepGainSection(states[i][1], sample.right, gainSections[i]);
        }
    return x;
}

// The block forms under test; all of them must match the one-sample reference.
enum class Form
{
    pipelineStages,
    registerStages, // pipeline stages with the states held in registers through the block
    wavefront,
    cascadeStages // the register stages as one call (gain sections only)
};

// The block forms over blocks of the given length; states run on from block to block.
template <typename Run>
std::vector<StereoSample> blockForm(std::vector<StereoSample> x, int blockLength, const Run& run)
{
    // States outlive each block, so every block continues from where the last one stopped.
    StereoGainSectionState states[3];
    for (std::size_t start = 0; start < x.size(); start += static_cast<std::size_t>(blockLength))
    {
        // The last block may be short: 66 samples in blocks of 7 end with a block of 3. The data
        // buffer has 64 rows, so no block length may exceed 64.
        const int count = static_cast<int>(std::min(x.size() - start, static_cast<std::size_t>(blockLength)));
        double data[64][2];
        for (int n = 0; n < count; ++n)
        {
            data[n][0] = x[start + static_cast<std::size_t>(n)].left;
            data[n][1] = x[start + static_cast<std::size_t>(n)].right;
        }
        run(states, data, count);
        for (int n = 0; n < count; ++n)
            x[start + static_cast<std::size_t>(n)] = { data[n][0], data[n][1] };
    }
    return x;
}

std::vector<StereoSample> blockForm(bool transposed, Form form, bool avx, std::vector<StereoSample> x, int blockLength)
{
    return blockForm(std::move(x), blockLength, [&](StereoGainSectionState (&states)[3], double (*data)[2], int count) {
        const auto body = [&] {
            if (form == Form::cascadeStages)
                runGainCascadeStages(states, pairedGainSections, data, count);
            else if (form == Form::wavefront)
            {
                if (transposed)
                    runTransposedBiquads(states, pairedBiquads, data, count);
                else
                    runGainCascade(states, pairedGainSections, data, count);
            }
            else if (form == Form::registerStages)
            {
                // The register form loads the states before the block and stores them after it;
                // without the store, the next block would start from stale states.
                pipeline::SectionRegisters registers[3];
                pipeline::loadRegisters(states, registers);
                if (transposed)
                    runPipelinedStages(count, transposedBiquadStages(registers, pairedBiquads, data));
                else
                    runPipelinedStages(count, gainCascadeStages(registers, pairedGainSections, data));
                pipeline::storeRegisters(states, registers);
            }
            else if (transposed)
                runPipelinedStages(count, transposedBiquadStages(states, pairedBiquads, data));
            else
                runPipelinedStages(count, gainCascadeStages(states, pairedGainSections, data));
        };
        // The same body runs under either runner, so any mismatch comes from the instruction set
        // alone.
        if (avx)
            pipeline::runWithAvx(body);
        else
            pipeline::runBaseline(body);
    });
}
} // namespace

// Every block form of a cascade must give the one-sample steps' bits on both channels (a NaN
// for a NaN), specials included, whatever the block length and with or without AVX.
TEST(BlockPipeline, CascadesGiveTheOneSampleStepsBitsOnEdgeInputs)
{
    const std::vector<StereoSample> input = edgeInputs();
    for (bool transposed : { false, true })
    {
        const std::vector<StereoSample> expected = scalarReference(transposed, input);
        for (Form form : { Form::pipelineStages, Form::registerStages, Form::wavefront, Form::cascadeStages })
            for (bool avx : { false, true })
            {
                // Skips AVX when the processor lacks it, and the cascade-stages form for
                // transposed biquads, since that form takes gain sections only.
                if ((avx && !__builtin_cpu_supports("avx")) || (transposed && form == Form::cascadeStages))
                    continue;
                // Lengths 1, 2 and 3 give blocks shorter than the three-section chain, 7 splits
                // the 66 samples unevenly, and 64 leaves a second block of 2.
                for (int blockLength : { 1, 2, 3, 7, 64 })
                {
                    const std::vector<StereoSample> actual = blockForm(transposed, form, avx, input, blockLength);
                    for (std::size_t n = 0; n < input.size(); ++n)
                    {
                        SCOPED_TRACE(testing::Message() << (transposed ? "transposed" : "gain sections") << ", "
                                                        << (form == Form::wavefront        ? "wavefront"
                                                            : form == Form::registerStages ? "register stages"
                                                            : form == Form::cascadeStages  ? "cascade stages"
                                                                                           : "pipeline")
                                                        << (avx ? ", AVX" : "") << ", block " << blockLength
                                                        << ", sample " << n);
                        // Stops at the first mismatch, since a wrong NaN or infinity stays in the
                        // states and would repeat on every later sample.
                        ASSERT_EQ(valueBitsOf(actual[n].left), valueBitsOf(expected[n].left));
                        ASSERT_EQ(valueBitsOf(actual[n].right), valueBitsOf(expected[n].right));
                    }
                }
            }
    }
}

// Each stage must see its samples in order and each sample after the stages before it,
// for every block length, including those shorter than the chain.
TEST(BlockPipeline, EveryStageSeesItsSamplesInOrderAfterTheStagesBeforeIt)
{
    // Lengths of 1 to 3 are shorter than the four-stage chain.
    for (int count : { 1, 2, 3, 5, 64 })
    {
        std::vector<int> seen[4];
        // done[n] counts the stages that have finished sample n, so stage k must find exactly k
        // there: every earlier stage has run and it has not.
        int done[64] {};
        auto stage = [&](int k) {
            return [&, k](int n) {
                EXPECT_EQ(done[n], k) << "stage " << k << " ran on sample " << n << " out of order";
                done[n] = k + 1;
                seen[k].push_back(n);
            };
        };
        // Four stages chained, each checking and recording its own calls.
        runPipelined<2>(count, stage(0), stage(1), stage(2), stage(3));
        for (int k = 0; k < 4; ++k)
        {
            // Each stage must see every sample exactly once, in rising order.
            ASSERT_EQ(seen[k].size(), static_cast<std::size_t>(count));
            for (int n = 0; n < count; ++n)
                EXPECT_EQ(seen[k][static_cast<std::size_t>(n)], n) << "stage " << k << ", block of " << count;
        }
    }
}

// Two cascades side by side, each with its own sections and input (one filtered in place),
// must each give the one-sample steps' bits, specials included, whatever the block length.
TEST(BlockPipeline, SideBySideCascadesEachGiveTheirOneSampleStepsBits)
{
    // Chain 0 runs biquads 0 then 1, chain 1 runs 2 then 0; biquad 0 appears in both chains, with
    // separate state in each.
    const int chainSections[2][2] = { { 0, 1 }, { 2, 0 } };
    std::vector<StereoSample> input[2] = { edgeInputs(), edgeInputs() };
    // Reversing the second input gives the two chains different data at the same sample index.
    std::reverse(input[1].begin(), input[1].end());
    std::vector<StereoSample> expected[2] = { input[0], input[1] };
    for (int c = 0; c < 2; ++c)
    {
        // Fresh states for each chain's reference, so neither chain's memory reaches the other.
        SectionState states[2][2];
        for (StereoSample& sample : expected[c])
            for (int i = 0; i < 2; ++i)
            {
                const Biquad& b = biquads[chainSections[c][i]];
                sample.left = stepTransposedBiquad(states[i][0], sample.left, b);
                sample.right = stepTransposedBiquad(states[i][1], sample.right, b);
            }
    }
    // These paired chains follow the same section order as chainSections above.
    const PairedBiquad chain0[2] = { pairedBiquads.sections[0], pairedBiquads.sections[1] };
    const PairedBiquad chain1[2] = { pairedBiquads.sections[2], pairedBiquads.sections[0] };
    const PairedBiquad* const sections[2] = { chain0, chain1 };

    for (bool avx : { false, true })
    {
        if (avx && !__builtin_cpu_supports("avx"))
            continue;
        for (int blockLength : { 1, 2, 3, 7, 64 })
        {
            // Indexed by chain and then section; fresh for each block length and carried from
            // block to block.
            StereoGainSectionState states[2][2];
            std::vector<StereoSample> actual[2] = { input[0], input[1] };
            for (std::size_t start = 0; start < input[0].size(); start += static_cast<std::size_t>(blockLength))
            {
                const int count =
                    static_cast<int>(std::min(input[0].size() - start, static_cast<std::size_t>(blockLength)));
                double data[2][64][2];
                // Chain 1 writes to its own buffer, while chain 0 writes back over its input in
                // data[0], so both the in-place and the separate-output paths are covered.
                double second[64][2];
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < count; ++n)
                    {
                        data[c][n][0] = input[c][start + static_cast<std::size_t>(n)].left;
                        data[c][n][1] = input[c][start + static_cast<std::size_t>(n)].right;
                    }
                const double (*const in[2])[2] = { data[0], data[1] };
                double (*const out[2])[2] = { data[0], second };
                const auto body = [&] { runParallelTransposedBiquads(states, sections, in, out, count); };
                if (avx)
                    pipeline::runWithAvx(body);
                else
                    pipeline::runBaseline(body);
                // Chain 0's result is read from data[0] and chain 1's from second.
                for (int n = 0; n < count; ++n)
                {
                    actual[0][start + static_cast<std::size_t>(n)] = { data[0][n][0], data[0][n][1] };
                    actual[1][start + static_cast<std::size_t>(n)] = { second[n][0], second[n][1] };
                }
            }
            for (int c = 0; c < 2; ++c)
                for (std::size_t n = 0; n < input[c].size(); ++n)
                {
                    SCOPED_TRACE(testing::Message() << "chain " << c << (avx ? ", AVX" : "") << ", block "
                                                    << blockLength << ", sample " << n);
                    // Each chain is held to its own reference, so outputs landing in the wrong
                    // buffer or swapped states would fail here.
                    ASSERT_EQ(valueBitsOf(actual[c][n].left), valueBitsOf(expected[c][n].left));
                    ASSERT_EQ(valueBitsOf(actual[c][n].right), valueBitsOf(expected[c][n].right));
                }
        }
    }
}
