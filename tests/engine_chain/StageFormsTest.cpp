// The block stages built twice from one source, once for AVX and once for the baseline
// instruction set: both forms of each stage, from the same state over the same input, must
// give the same bits in every output and in the state they leave, for every run length up
// to a whole block. A constant or a branch that differs between the forms shows up here by
// the stage's name, where the golden outputs can only say that something changed.
#include "engine/core/BassDividerAacEqualiser.h"
#include "engine/core/Crossover.h"
#include "engine/core/Engine.h"
#include "engine/core/FreezeGate.h"
#include "engine/core/HighFrequencySideChain.h"
#include "engine/core/InputStage.h"
#include "engine/core/InstructionSetChoice.h"
#include "engine/core/Leveller.h"
#include "engine/core/LimiterSideChain.h"
#include "engine/core/LoudnessMeter.h"
#include "engine/core/MonoBassCodecLowPass.h"
#include "engine/core/OutputStage.h"
#include "tests/support/DoubleBits.h"

#include "TestSignals.h"
#include "VariedProgramme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace tarsine;

namespace
{
constexpr int maxRun = EngineBlock::maxLength;
constexpr long stageLength = 48000;

// What one form of a stage produced: every output value in order, then the state's bytes.
struct Rendered
{
    std::vector<double> outputs;
    std::vector<unsigned char> state;
};

template <typename State>
void keepState(Rendered& r, const State& s)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
    r.state.insert(r.state.end(), bytes, bytes + sizeof(State));
}

// Value-initialised, so that the bytes between members start as zeros in both forms too.
template <typename State>
std::unique_ptr<State> zeroedState()
{
    return std::make_unique<State>();
}

// Loud changing programme in quarter-second passages of falling level, one of them silent,
// so that the stages meet reduction, quiet stretches and silence. Each sample depends on its
// index only.
struct TestPair
{
    double left;
    double right;
};

TestPair programmeAt(long n)
{
    static const double levels[] = { 1.3, 0.6, 0.0, 0.15, 0.9 };
    const double level = levels[(n / 12000) % 5];
    const double t = static_cast<double>(n);
    const double hiss = std::sin(12.9898 * t) * std::sin(78.233 * t);
    return { level * (0.6 * std::sin(0.0105 * t) + 0.3 * std::sin(0.77 * t) + 0.1 * hiss),
             level * (0.5 * std::sin(0.0131 * t) - 0.3 * std::sin(1.3 * t) + 0.1 * hiss) };
}

double noiseAt(long n)
{
    return std::sin(43758.5453 * static_cast<double>(n));
}

// Runs of every length from 1 to a whole block in turn, until the stage length is covered.
template <typename Run>
void inRuns(long length, Run&& run)
{
    long n = 0;
    for (int count = 1; n < length; count = count % maxRun + 1)
    {
        const int c = static_cast<int>(std::min<long>(count, length - n));
        run(n, c);
        n += c;
    }
}

void add(Rendered& r, const double (*pairs)[2], int count)
{
    for (int i = 0; i < count; ++i)
        r.outputs.insert(r.outputs.end(), { pairs[i][0], pairs[i][1] });
}

void fillPairs(long start, int count, double (*x)[2])
{
    for (int i = 0; i < count; ++i)
    {
        const TestPair p = programmeAt(start + i);
        x[i][0] = p.left;
        x[i][1] = p.right;
    }
}

// The codec choice a run is given: every choice in turn, as the control may move between blocks.
double codecAt(long start)
{
    return static_cast<double>((start / 4800) % 4);
}

// A stage rendered in runs of every length over the test programme: run(start, count, r)
// steps one run and records its outputs; the given states are kept after the last run.
template <typename Run, typename... States>
Rendered render(Run&& run, const States&... states)
{
    Rendered r;
    inRuns(stageLength, [&](long start, int count) { run(start, count, r); });
    (keepState(r, states), ...);
    return r;
}

// The same for a stage that works on the programme's pairs in place: step(start, x, count).
template <typename Step, typename... States>
Rendered renderInPlace(Step&& step, const States&... states)
{
    return render(
        [&](long start, int count, Rendered& r) {
            double x[maxRun][2];
            fillPairs(start, count, x);
            step(start, x, count);
            add(r, x, count);
        },
        states...);
}

Rendered renderInputStage()
{
    auto s = zeroedState<InputStageState>();
    resetInputStage(*s);
    return render(
        [&](long start, int count, Rendered& r) {
            double left[maxRun], right[maxRun], noise[maxRun], target[maxRun];
            InputStageOutput out[maxRun];
            for (int i = 0; i < count; ++i)
            {
                const TestPair p = programmeAt(start + i);
                left[i] = p.left;
                right[i] = p.right;
                noise[i] = noiseAt(start + i);
                target[i] = 0.3 + 0.2 * std::sin(1e-4 * static_cast<double>(start + i));
            }
            stepInputStageBlock(*s, left, right, noise, target, 0.9, 1.0, out, count);
            for (int i = 0; i < count; ++i)
                r.outputs.insert(r.outputs.end(), { out[i].frameOutput.left, out[i].frameOutput.right,
                                                    out[i].startUpLevel, out[i].targetToCeiling, out[i].detailSwitch });
        },
        *s);
}

Rendered renderCrossover()
{
    auto s = zeroedState<CrossoverFilter>();
    setupCrossover(*s);
    setFixedCrossoverTunables(*s);
    return render(
        [&](long start, int count, Rendered& r) {
            StereoSample x[maxRun];
            CrossoverBands bands[maxRun];
            for (int i = 0; i < count; ++i)
            {
                const TestPair p = programmeAt(start + i);
                x[i] = { p.left, p.right };
            }
            stepCrossoverBlock(*s, x, bands, count);
            for (int i = 0; i < count; ++i)
                for (const StereoSample& band : { bands[i].low, bands[i].mid, bands[i].pres, bands[i].high })
                    r.outputs.insert(r.outputs.end(), { band.left, band.right });
        },
        *s);
}

Rendered renderFreezeGate()
{
    auto s = zeroedState<FreezeGateState>();
    setupFreezeGate(*s);
    return render(
        [&](long start, int count, Rendered& r) {
            InputStageOutput frames[maxRun] {};
            FreezeGateOutput out[maxRun];
            for (int i = 0; i < count; ++i)
            {
                const TestPair p = programmeAt(start + i);
                frames[i].frameOutput = { p.left, p.right };
            }
            stepFreezeGateBlock(*s, frames, 0.03162, out, count);
            for (int i = 0; i < count; ++i)
                r.outputs.insert(r.outputs.end(), { out[i].gateOpen, out[i].aboveFloor, out[i].openIndicator,
                                                    out[i].freezeFlag ? 1.0 : 0.0, out[i].pauseFlag ? 1.0 : 0.0 });
        },
        *s);
}

Rendered renderMonoBassCodecLowPass()
{
    auto s = zeroedState<MonoBassCodecLowPassState>();
    return renderInPlace(
        [&](long start, double (*x)[2], int count) { stepMonoBassCodecBlock(*s, codecAt(start), x, count); }, *s);
}

Rendered renderHfSideChain()
{
    auto s = zeroedState<HighFrequencySideChainState>();
    initialiseHfSideChain(*s);
    return renderInPlace(
        [&](long start, double (*x)[2], int count) {
            double noise[maxRun];
            for (int i = 0; i < count; ++i)
                noise[i] = noiseAt(start + i);
            stepHfSideChainBlock(*s, codecAt(start), x, noise, count);
        },
        *s);
}

Rendered renderBassDividerAacEqualiser()
{
    auto divider = zeroedState<BassDividerState>();
    auto equaliser = zeroedState<AacEqualiserState>();
    setupSlopeFilter(divider->slopeFilter);
    setupAacEqualiser(*equaliser);
    return renderInPlace(
        [&](long start, double (*x)[2], int count) {
            stepBassDividerAacBlock(*divider, *equaliser, codecAt(start), x, count);
        },
        *divider, *equaliser);
}

Rendered renderLimiterStaging()
{
    auto s = zeroedState<LimiterSideChainState>();
    initialiseLimiterSideChain(*s);
    return render(
        [&](long start, int count, Rendered& r) {
            double x[maxRun][2], staged[maxRun][2], stagedWithStartUp[maxRun][2];
            double startUpLevel[maxRun];
            fillPairs(start, count, x);
            for (int i = 0; i < count; ++i)
                startUpLevel[i] = std::min(1.0, 1e-4 * static_cast<double>(start + i));
            stageLimiterInput(*s, x, startUpLevel, count, staged, stagedWithStartUp);
            add(r, staged, count);
            add(r, stagedWithStartUp, count);
        },
        *s);
}

Rendered renderLeveller()
{
    auto s = zeroedState<LevellerState>();
    initialiseLeveller(*s);
    return render(
        [&](long start, int count, Rendered& r) {
            double staged[maxRun][2], stagedWithStartUp[maxRun][2];
            LevellerOutput out[maxRun];
            fillPairs(start, count, staged);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 2; ++c)
                    stagedWithStartUp[i][c] = 1.2 * staged[i][c];
            stepLevelerBlock(*s, staged, stagedWithStartUp, count, out);
            for (int i = 0; i < count; ++i)
                r.outputs.insert(r.outputs.end(),
                                 { out[i].divisor, out[i].meterValue, out[i].stereoWeight, out[i].levelerReduction });
        },
        *s);
}

Rendered renderGainSmoothing()
{
    auto s = zeroedState<OutputStageState>();
    initialiseOutputStage(*s);
    return render(
        [&](long start, int count, Rendered& r) {
            double maxima[maxRun][2], divisor[maxRun][2];
            fillPairs(start, count, maxima);
            // Running maxima: magnitudes that step around the reduction threshold.
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 2; ++c)
                    maxima[i][c] = 2.5 * std::fabs(maxima[i][c]);
            stepGainSmoothingBlock(*s, maxima, count, divisor);
            add(r, divisor, count);
        },
        *s);
}

Rendered renderLoudnessMeter()
{
    auto s = zeroedState<LoudnessMeter>();
    setupLoudnessMeter(*s);
    return render(
        [&](long start, int count, Rendered& r) {
            double left[maxRun], right[maxRun];
            LoudnessReading readings[maxRun];
            for (int i = 0; i < count; ++i)
            {
                const TestPair p = programmeAt(start + i);
                left[i] = p.left;
                right[i] = p.right;
            }
            stepLoudnessMeterBlock(*s, left, right, readings, count);
            for (int i = 0; i < count; ++i)
                r.outputs.insert(r.outputs.end(), { readings[i].momentary, readings[i].shortTerm });
        },
        *s);
}

// The stages inside the engine's phases that no stage function exposes (the low band's
// detector cascade, the band computers' lanes) in place, on the loud music of the varied
// programme.
Rendered renderEngine()
{
    Rendered r;
    auto s = std::make_unique<EngineState>();
    s->driveGain.store(56.23413251903491);
    initializeEngine(*s);
    testsignals::VariedProgramme programme;
    const long from = 10 * 48000;
    for (long n = 0; n < from; ++n)
        programme.next(n);
    inRuns(3 * 48000, [&](long start, int count) {
        for (int i = 0; i < count; ++i)
        {
            const auto x = programme.next(from + start + i);
            s->block.inputL[i] = x.left;
            s->block.inputR[i] = x.right;
        }
        stepEngineBlock(*s, count);
        const EngineBlock& b = s->block;
        for (int i = 0; i < count; ++i)
        {
            r.outputs.insert(r.outputs.end(), { b.outputL[i], b.outputR[i] });
            for (int m = 0; m < EngineBlock::numMeterGains; ++m)
                r.outputs.push_back(b.meterGain[m][i]);
        }
        r.outputs.insert(r.outputs.end(), { s->momentaryLoudness.load(), s->shortTermLoudness.load(),
                                            s->integratedLoudness.load() });
    });
    return r;
}

struct StageCase
{
    const char* name;
    Rendered (*render)();
};

void PrintTo(const StageCase& c, std::ostream* os)
{
    *os << c.name;
}

class StageForms : public ::testing::TestWithParam<StageCase>
{
protected:
    void TearDown() override { requireBaselineForms(false); }
};

TEST_P(StageForms, AvxFormGivesTheBaselineBitsForEveryRunLength)
{
    requireBaselineForms(false);
    if (! avxFormsInUse())
        GTEST_SKIP() << "no AVX forms on this processor";

    const Rendered avx = GetParam().render();
    requireBaselineForms(true);
    const Rendered baseline = GetParam().render();

    ASSERT_EQ(avx.outputs.size(), baseline.outputs.size());
    int mismatches = 0;
    for (std::size_t k = 0; k < avx.outputs.size() && mismatches < 5; ++k)
        if (bitsOf(avx.outputs[k]) != bitsOf(baseline.outputs[k]))
        {
            ADD_FAILURE() << "output value " << k << ": " << avx.outputs[k] << " in the AVX form against "
                          << baseline.outputs[k];
            ++mismatches;
        }
    EXPECT_TRUE(avx.state == baseline.state) << "the forms leave different states";
}

INSTANTIATE_TEST_SUITE_P(
    EveryStageBuiltTwice, StageForms,
    ::testing::Values(StageCase { "InputStage", renderInputStage }, StageCase { "Crossover", renderCrossover },
                      StageCase { "FreezeGate", renderFreezeGate },
                      StageCase { "MonoBassCodecLowPass", renderMonoBassCodecLowPass },
                      StageCase { "HighFrequencySideChain", renderHfSideChain },
                      StageCase { "BassDividerAacEqualiser", renderBassDividerAacEqualiser },
                      StageCase { "LimiterStaging", renderLimiterStaging }, StageCase { "Leveller", renderLeveller },
                      StageCase { "GainSmoothing", renderGainSmoothing },
                      StageCase { "LoudnessMeter", renderLoudnessMeter }, StageCase { "Engine", renderEngine }),
    [](const ::testing::TestParamInfo<StageCase>& param) { return std::string(param.param.name); });
} // namespace
