// The processor runs the core a block at a time, each stage over the whole block before the
// next; the golden outputs are rendered one sample at a time. Both must agree bit for bit
// on every output sample, every meter gain and every published value, whatever the block
// lengths, so the golden outputs guard the block path too.
#include "engine/core/Engine.h"
#include "engine/core/InstructionSetChoice.h"

#include "VariedProgramme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tarsine;

namespace
{
// A bit comparison, so -0 against +0 and differing NaN payloads count as mismatches.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

struct ControlChange
{
    // Sample index at which the change applies. The captureless lambdas convert to the function
    // pointer.
    long at;
    void (*apply)(EngineState&);
};

// The control moves of the golden outputs; a block boundary falls on each.
const ControlChange controlChanges[] = {
    { 21 * 48000,
      [](EngineState& s) {
          s.densityAmount.store(0.9);
          s.detailAmount.store(1.0);
          s.lufsTargetGain.store(0.5);
      } },
    { 25 * 48000, [](EngineState& s) { s.densityAmount.store(0.1); } },
    { 34 * 48000, [](EngineState& s) { s.densityAmount.store(0.9); } },
    { 44 * 48000,
      [](EngineState& s) {
          s.truePeakGain.store(0.7);
          s.masterOutGain.store(0.5);
      } },
};

// Codec and drive are stored before initializeEngine. Each test builds both of its engines with
// the same values.
std::unique_ptr<EngineState> makeEngine(double codec, double driveGain)
{
    auto s = std::make_unique<EngineState>();
    s->codecChoice.store(codec);
    s->driveGain.store(driveGain);
    initializeEngine(*s);
    return s;
}

// Applies every change whose index is exactly n. The single engine calls this for every sample and
// the blocked one only at block starts, so the blocked engine sees a change only if a block begins
// on its index, which the length cutting below ensures.
void applyControlChanges(EngineState& s, long n)
{
    for (const ControlChange& change : controlChanges)
        if (n == change.at)
            change.apply(s);
}

struct BlockCase
{
    double codec;
    double driveGain;
    std::vector<int> lengths; // cycled through
    bool baselineForms = false; // the block stages' baseline instruction forms even where AVX is there
};

class BlockProcessing : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(BlockProcessing, GivesTheSameOutputMetersAndLoudnessAsOneSampleAtATime)
{
    const BlockCase& c = GetParam();
    requireBaselineForms(c.baselineForms);
    auto single = makeEngine(c.codec, c.driveGain);
    auto blocked = makeEngine(c.codec, c.driveGain);
    testsignals::VariedProgramme programme;

    long n = 0;
    size_t nextLength = 0;
    long mismatches = 0;
    // Eight values per sample, sized for the longest block.
    std::vector<double> expectedValues(static_cast<size_t>(EngineBlock::maxLength) * 8);
    // Stops after 10 mismatches so that a broken block path does not flood the output.
    while (n < testsignals::VariedProgramme::length && mismatches < 10)
    {
        int count = c.lengths[nextLength++ % c.lengths.size()];
        count = static_cast<int>(std::min<long>(count, testsignals::VariedProgramme::length - n));
        // Ends the block just before a change so that the next block starts on it. For example, at
        // n = 21·48000 - 10 with a length of 64, count becomes 10.
        for (const ControlChange& change : controlChanges)
            if (n < change.at && change.at < n + count)
                count = static_cast<int>(change.at - n);

        applyControlChanges(*blocked, n);
        EngineBlock& block = blocked->block;
        // Each input goes to the block arrays and to the single engine, which steps at once. Its
        // outputs and six meter gains are stored by position in the block.
        for (int i = 0; i < count; ++i)
        {
            applyControlChanges(*single, n + i);
            const auto x = programme.next(n + i);
            block.inputL[i] = single->inputL = x.left;
            block.inputR[i] = single->inputR = x.right;
            stepEngine(*single);

            const double expected[] = { single->outputL,          single->outputR,         single->bandMeterGain[0],
                                        single->bandMeterGain[1], single->bandMeterGain[2], single->bandMeterGain[3],
                                        single->limiterMeterGain, single->levelerMeterGain };
            for (int v = 0; v < 8; ++v)
                expectedValues[static_cast<size_t>(i) * 8 + static_cast<size_t>(v)] = expected[v];
        }
        // The blocked engine runs the whole block stage by stage.
        stepEngineBlock(*blocked, count);

        for (int i = 0; i < count && mismatches < 10; ++i)
        {
            // Meters 0 to 3 are the bands, compared in the same order as the single engine's
            // values.
            const double actual[] = { block.outputL[i],       block.outputR[i],       block.meterGain[0][i],
                                      block.meterGain[1][i],  block.meterGain[2][i],  block.meterGain[3][i],
                                      block.meterGain[EngineBlock::limiterMeter][i],
                                      block.meterGain[EngineBlock::levelerMeter][i] };
            for (int v = 0; v < 8; ++v)
                if (! sameBits(actual[v], expectedValues[static_cast<size_t>(i) * 8 + static_cast<size_t>(v)]))
                {
                    ADD_FAILURE() << "sample " << n + i << ", value " << v << ": " << actual[v] << " against "
                                  << expectedValues[static_cast<size_t>(i) * 8 + static_cast<size_t>(v)];
                    ++mismatches;
                }
        }

        // What another thread reads after the block.
        const double publishedSingle[] = { single->momentaryLoudness.load(), single->shortTermLoudness.load(),
                                           single->integratedLoudness.load(), single->pauseFlag.load() ? 1.0 : 0.0,
                                           single->freezeFlag ? 1.0 : 0.0, single->outputL, single->outputR };
        const double publishedBlocked[] = { blocked->momentaryLoudness.load(), blocked->shortTermLoudness.load(),
                                            blocked->integratedLoudness.load(), blocked->pauseFlag.load() ? 1.0 : 0.0,
                                            blocked->freezeFlag ? 1.0 : 0.0, blocked->outputL, blocked->outputR };
        for (int v = 0; v < 7; ++v)
            if (! sameBits(publishedSingle[v], publishedBlocked[v]))
            {
                ADD_FAILURE() << "after sample " << n + count - 1 << ", published value " << v << ": "
                              << publishedBlocked[v] << " against " << publishedSingle[v];
                ++mismatches;
            }
        n += count;
    }
    EXPECT_EQ(mismatches, 0);
    // Restores the default instruction forms for the tests that run after this one.
    requireBaselineForms(false);
}

std::string caseName(const ::testing::TestParamInfo<BlockCase>& info)
{
    // For example, "Codec1Case0". The index keeps names unique where codecs repeat, as in cases 0
    // and 3.
    return "Codec" + std::to_string(static_cast<int>(info.param.codec)) + "Case" + std::to_string(info.index);
}

// Full blocks, a length the block size does not divide, lengths that change every block, and
// the block stages' baseline instruction forms.
INSTANTIATE_TEST_SUITE_P(
    BlockLengths, BlockProcessing,
    ::testing::Values(BlockCase { 1.0, 17.782794100389228, { EngineBlock::maxLength } },
                      BlockCase { 2.0, 56.23413251903491, { 37 } },
                      BlockCase { 3.0, 56.23413251903491, { 1, 64, 13, 2, 64, 63, 7 } },
                      BlockCase { 1.0, 56.23413251903491, { EngineBlock::maxLength, 17 }, true }),
    caseName);
} // namespace
