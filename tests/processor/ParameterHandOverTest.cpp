/*
 * Tests how parameter values are handed to the engine's atomic controls in EngineState. It covers
 * the dB-to-gain rule, the values present after construction and after prepare, and which controls
 * a block rewrites when nothing or one thing changed. It also covers the full hand-over after a
 * preset change and the use of defaults for NaN. Sentinels written straight into the engine state
 * show which controls the next processBlock wrote.
 */
#include "ProcessorFixture.h"

#include "processor/ControlValueConversions.h"

using namespace tarsine;

namespace
{
// Loads the atomic so the expectations compare plain doubles.
double control (const std::atomic<double>& value) { return value.load(); }

// One silent 64-sample stereo block, which is when the hand-over to the engine happens.
void processOneBlock (TarsineR7AudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// None of the expected results equals this value, so a control still holding it was not written by
// the block.
constexpr double sentinel = -12345.0;

void writeSentinels (EngineState& s)
{
    for (auto* value : { &s.driveGain, &s.freezeThresholdGain, &s.densityAmount, &s.detailAmount, &s.lowsGain,
                         &s.highsGain, &s.lufsTargetGain, &s.truePeakGain, &s.masterOutGain, &s.codecChoice })
        value->store (sentinel);
}
} // namespace

// 25 dB gives 10^1.25 ≈ 17.7828 and -16 dB gives 10^-0.8 ≈ 0.158489. -100 dB and below map to
// exactly 0, while -99.9 dB still gives a positive gain.
TEST (ParameterHandOver, DecibelRuleIsSinglePrecisionWithZeroAtOrBelowMinus100AndForNaN)
{
    // The expected value is computed with float pow and then widened, so exact equality shows the
    // rule works in single precision.
    EXPECT_EQ (decibelsToControlGain (25.0f), (double) std::pow (10.0f, 25.0f * 0.05f));
    EXPECT_NEAR (decibelsToControlGain (-16.0f), 0.158489, 1.0e-6);
    EXPECT_EQ (decibelsToControlGain (-100.0f), 0.0);
    EXPECT_EQ (decibelsToControlGain (-150.0f), 0.0);
    EXPECT_EQ (decibelsToControlGain (std::numeric_limits<float>::quiet_NaN()), 0.0);
    EXPECT_GT (decibelsToControlGain (-99.9f), 0.0);
}

TEST (ParameterHandOver, DefaultsGiveTheExpectedControlValuesAfterPrepare)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    const auto& s = p->engine.state;

    // Drive 25 dB → 17.7828, Freeze -55 dB → 10^-2.75, density 50 → 0.55, detail 33 → 0.33, 0 dB →
    // 1, LUFS -16 → 0.158489, True Peak -1 → 0.891251.
    EXPECT_NEAR (control (s.driveGain), 17.7828, 1.0e-4);
    EXPECT_NEAR (control (s.freezeThresholdGain), 0.00177828, 1.0e-8);
    EXPECT_NEAR (control (s.densityAmount), 0.55, 1.0e-6);
    EXPECT_NEAR (control (s.detailAmount), 0.33, 1.0e-6);
    EXPECT_EQ (control (s.lowsGain), 1.0);
    EXPECT_EQ (control (s.highsGain), 1.0);
    EXPECT_NEAR (control (s.lufsTargetGain), 0.158489, 1.0e-6);
    EXPECT_NEAR (control (s.truePeakGain), 0.891251, 1.0e-6);
    EXPECT_EQ (control (s.masterOutGain), 1.0);
    EXPECT_EQ (control (s.codecChoice), 0.0);
}

TEST (ParameterHandOver, ConstructionHandsOverNineValuesButNotTheCodecChoice)
{
    auto p = makeProcessor();
    const double initialCodec = 1.0; // the engine's own value before any hand-over
    EXPECT_NEAR (control (p->engine.state.driveGain), 17.7828, 1.0e-4);
    EXPECT_NEAR (control (p->engine.state.densityAmount), 0.55, 1.0e-6);
    // Construction alone leaves the engine's codec control at 1.0, while the parameter's default
    // is 0.
    EXPECT_EQ (control (p->engine.state.codecChoice), initialCodec);
}

TEST (ParameterHandOver, DensityAndCodecReachTheEngineWithTheNextBlock)
{
    struct Case { int row; float value; const std::atomic<double> EngineState::*control; double expected; };
    // Density maps as value/100 + 0.05, so 0 → 0.05 and 100 → 1.05. Detail maps as value/100, and
    // Master Out -20 dB maps to a gain of 0.1.
    const Case cases[] = {
        { 2, 0.0f, &EngineState::densityAmount, 0.05 },
        { 2, 25.0f, &EngineState::densityAmount, 0.3 },
        { 2, 50.0f, &EngineState::densityAmount, 0.55 },
        { 2, 75.0f, &EngineState::densityAmount, 0.8 },
        { 2, 100.0f, &EngineState::densityAmount, 1.05 },
        { 14, 3.0f, &EngineState::codecChoice, 3.0 },
        { 3, 70.0f, &EngineState::detailAmount, 0.7 },
        { 13, -20.0f, &EngineState::masterOutGain, 0.1 },
    };

    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);

    for (const auto& c : cases)
    {
        // Each case changes one parameter and checks its control after the very next block.
        setRawValue (*p, c.row, c.value);
        processOneBlock (*p);
        EXPECT_NEAR (control (p->engine.state.*c.control), c.expected, 1.0e-6) << parameterIds[c.row] << " = " << c.value;
    }
}

TEST (ParameterHandOver, UnchangedBlockRewritesOnlyDensityDetailAndCodec)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);
    processOneBlock (*p);

    writeSentinels (p->engine.state);
    // A change to a parameter with no control must not cause a full hand-over, which the sentinels
    // below confirm.
    setRawValue (*p, 15, 1.0f); // Mono Bass has no control value
    processOneBlock (*p);

    const auto& s = p->engine.state;
    EXPECT_EQ (control (s.driveGain), sentinel);
    EXPECT_EQ (control (s.freezeThresholdGain), sentinel);
    EXPECT_EQ (control (s.lowsGain), sentinel);
    EXPECT_EQ (control (s.highsGain), sentinel);
    EXPECT_EQ (control (s.lufsTargetGain), sentinel);
    EXPECT_EQ (control (s.truePeakGain), sentinel);
    EXPECT_EQ (control (s.masterOutGain), sentinel);
    // Density, detail and codec are written on every block even when unchanged, so they lose their
    // sentinels.
    EXPECT_NEAR (control (s.densityAmount), 0.55, 1.0e-6);
    EXPECT_NEAR (control (s.detailAmount), 0.33, 1.0e-6);
    EXPECT_EQ (control (s.codecChoice), 0.0);
}

TEST (ParameterHandOver, ChangedDecibelValueIsWrittenAlone)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);
    processOneBlock (*p);

    writeSentinels (p->engine.state);
    // Drive at 30 dB becomes 10^1.5 ≈ 31.62; Master Out, which was not changed, keeps its
    // sentinel.
    setRawValue (*p, 0, 30.0f);
    processOneBlock (*p);

    EXPECT_NEAR (control (p->engine.state.driveGain), std::pow (10.0, 30.0 / 20.0), 1.0e-4);
    EXPECT_EQ (control (p->engine.state.masterOutGain), sentinel);
}

TEST (ParameterHandOver, PresetChangeMakesTheNextBlockHandOverEverythingOnce)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);
    processOneBlock (*p);

    writeSentinels (p->engine.state);
    // The preset name plays no part; any name triggers the full hand-over.
    p->presetChanged ("anything");
    processOneBlock (*p);

    const auto& s = p->engine.state;
    EXPECT_NEAR (control (s.driveGain), 17.7828, 1.0e-4);
    EXPECT_NEAR (control (s.lufsTargetGain), 0.158489, 1.0e-6);
    EXPECT_EQ (control (s.masterOutGain), 1.0);

    // The full hand-over happens for one block only; the next block writes just the three controls
    // written on every block.
    writeSentinels (p->engine.state);
    processOneBlock (*p);
    EXPECT_EQ (control (s.driveGain), sentinel);
    EXPECT_EQ (control (s.masterOutGain), sentinel);
}

TEST (ParameterHandOver, AValueThatIsNotANumberIsHandedOverAsTheDefault)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);
    processOneBlock (*p);

    for (int row : { 2, 3, 14 })
        parameterAt (*p, row).setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    ASSERT_TRUE (std::isnan (rawValue (*p, 2))); // the framework passes it through unchanged

    processOneBlock (*p);
    // NaN parameters give the default control values 0.55, 0.33 and 0.
    EXPECT_NEAR (control (p->engine.state.densityAmount), 0.55, 1.0e-6);
    EXPECT_NEAR (control (p->engine.state.detailAmount), 0.33, 1.0e-6);
    EXPECT_EQ (control (p->engine.state.codecChoice), 0.0);
}

TEST (ParameterHandOver, LoadingAPresetThroughThePresetManagerHandsOverEverything)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);
    processOneBlock (*p);

    // The default preset holds the parameter defaults, so only a full hand-over writes the gains.
    writeSentinels (p->engine.state);
    // The preset's values equal the current ones, so the gains get their sentinels replaced only
    // because loading counts as a full hand-over.
    p->presetManager->loadDefaultPreset ("default_-16LUFS");
    processOneBlock (*p);

    EXPECT_NEAR (control (p->engine.state.driveGain), 17.7828, 1.0e-4);
    EXPECT_NEAR (control (p->engine.state.truePeakGain), 0.891251, 1.0e-6);
}
