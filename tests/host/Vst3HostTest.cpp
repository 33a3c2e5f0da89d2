/*
 * Loads the built VST3 through the offline host's loader and checks, through JUCE's hosting API,
 * what it reports: name, stereo buses, no MIDI, an editor, its parameters in table order with the
 * bypass last, and its latency after each prepare. Further tests check that state saved from one
 * instance restores every parameter in a second, freshly loaded one, and that audio comes out
 * finite at several rates and block sizes, even around an empty block or one non-finite input
 * sample. Every test loads its own instance, so no state carries from one test to the next.
 */
#include "BadSampleProgramme.h"
#include "ExpectedPluginIdentity.h"
#include "offline_host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using offlinehost::loadVst3Plugin;
using offlinehost::pumpMessageLoop;

namespace
{
// Records a failed load as a non-fatal failure carrying the loader's error and returns null,
// because gtest's ASSERT macros only work in functions returning void; each caller must therefore
// ASSERT_NE the result before using it.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto plugin = loadVst3Plugin (juce::File (TARSINE_VST3_PATH), sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Returns null, with the name in the failure message, when no parameter has that name; callers
// assert both lookups before dereferencing.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const char* name)
{
    auto* p = offlinehost::findParameterByName (plugin, name);
    EXPECT_NE (p, nullptr) << name;
    return p;
}

// Stops at the first NaN or infinity found; a buffer with no channels or no samples counts as
// finite.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// Deterministic programme-like test signal: a tone under pink-ish noise.
void fillTestSignal (juce::AudioBuffer<float>& buffer, juce::int64 startSample, double sampleRate, juce::Random& random)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Time comes from the absolute sample index, so consecutive blocks continue one tone
        // without a phase jump; sample 48000 at 48000 Hz is t = 1.0 s.
        const auto t = (double) (startSample + i) / sampleRate;
        const auto tone = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * t);
        // Noise is drawn per channel and per sample, so the channels differ, and the signal
        // repeats only for the same seed and the same order of calls. Peaks stay within 0.2 + 0.05
        // = 0.25.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, (float) (tone + 0.05 * (random.nextDouble() * 2.0 - 1.0)));
    }
}
} // namespace

TEST (Vst3Host, LoadsAsStereoEffectWithoutMidi)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), expected::pluginName);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

TEST (Vst3Host, ExposesSixteenParametersInTableOrderPlusTheHostBypass)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    // The one extra parameter is the bypass, which is expected to be the last one.
    ASSERT_EQ (parameters.size(), (int) expected::parameterNames.size() + 1);

    for (size_t i = 0; i < expected::parameterNames.size(); ++i)
        EXPECT_EQ (parameters[(int) i]->getName (1024), expected::parameterNames[i]) << "index " << i;

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, parameters.getLast());
}

// JUCE's VST3 hosting reads the latency when it activates the plug-in (or when the plug-in
// announces a change on the message thread), so it is checked after each prepare.
TEST (Vst3Host, ReportsLatencyOf108SamplesAtEverySampleRate)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    for (auto rate : { 44100.0, 96000.0, 48000.0 })
    {
        plugin->prepareToPlay (rate, 256);
        pumpMessageLoop (20);
        EXPECT_EQ (plugin->getLatencySamples(), expected::latencySamples) << rate;
        // Releasing before the next prepare makes each rate a separate activation, so the latency
        // is read afresh every time.
        plugin->releaseResources();
    }
}

TEST (Vst3Host, StateRoundTripRestoresEveryParameterInAFreshInstance)
{
    auto source = loadBuiltPlugin();
    ASSERT_NE (source, nullptr);

    // Values away from the defaults, set in each parameter's own units.
    const std::pair<const char*, const char*> settings[] = {
        { "Drive", "30" }, { "LUFS Target", "-23" }, { "Master Out", "-6" }, { "True Peak dBFS", "-2" },
        { "CODEC", "2" },  { "Mono Bass", "1" },
    };

    for (const auto& [name, text] : settings)
    {
        juce::String description, error;
        // The assignment text is "Name=value", for example "Drive=30", so each value is parsed in
        // the parameter's own units rather than as a normalised 0 to 1 value.
        ASSERT_TRUE (offlinehost::applyParameterAssignment (*source, juce::String (name) + "=" + text, description, error))
            << error;
    }
    pumpMessageLoop (20);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadBuiltPlugin();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessageLoop (20);

    for (const auto* name : expected::parameterNames)
    {
        auto* original = parameterNamed (*source, name);
        auto* copy = parameterNamed (*restored, name);
        ASSERT_TRUE (original != nullptr && copy != nullptr);
        // Normalised values are compared, with a tolerance of 1e-6 for rounding through the saved
        // state.
        EXPECT_NEAR (copy->getValue(), original->getValue(), 1.0e-6) << name;
    }

    // The settings really moved away from the defaults, so the comparison above means something.
    auto* fresh = parameterNamed (*source, "Drive");
    EXPECT_NEAR (fresh->getValue(), fresh->getValueForText ("30"), 1.0e-6);
    EXPECT_NE (fresh->getValue(), fresh->getDefaultValue());
}

class Vst3HostAudio : public ::testing::TestWithParam<double>
{
};

// Audio passes at every common rate and block size, a zero-length block is harmless,
// and nothing non-finite ever comes out.
TEST_P (Vst3HostAudio, PassesAudioAtEveryBlockSizeIncludingAnEmptyBlock)
{
    const auto sampleRate = GetParam();
    auto plugin = loadBuiltPlugin (sampleRate, 512);
    ASSERT_NE (plugin, nullptr);

    juce::Random random (42);
    juce::MidiBuffer midi;

    for (auto blockSize : { 64, 128, 256, 512, 1024 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        plugin->prepareToPlay (sampleRate, blockSize);

        // At 44100 Hz this is 22050 samples; blocks are always full, so the last one may run past
        // this count.
        const auto totalSamples = (juce::int64) (0.5 * sampleRate);
        float laterPeak = 0.0f;
        bool finite = true;

        for (juce::int64 start = 0; start < totalSamples; start += blockSize)
        {
            // The empty block goes in once per block size, between the fourth and fifth full
            // blocks, while the plug-in is mid-stream.
            if (start == 4 * blockSize)
            {
                juce::AudioBuffer<float> empty (2, 0);
                plugin->processBlock (empty, midi);
            }

            juce::AudioBuffer<float> block (2, blockSize);
            fillTestSignal (block, start, sampleRate, random);
            plugin->processBlock (block, midi);
            finite = finite && allFinite (block);

            // Only the second half counts, after latency and start-up have passed; getMagnitude
            // covers every channel.
            if (start > totalSamples / 2)
                laterPeak = juce::jmax (laterPeak, block.getMagnitude (0, blockSize));
        }

        plugin->releaseResources();
        EXPECT_TRUE (finite);
        EXPECT_GT (laterPeak, 1.0e-3f) << "the signal did not come through";
    }
}

// Names each instance after its rate truncated to an integer, for example "44100Hz".
INSTANTIATE_TEST_SUITE_P (SampleRates, Vst3HostAudio, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& testInfo) { return std::to_string ((int) testInfo.param) + "Hz"; });

// One NaN or infinite input sample must not poison the output: the dry path of the bypass mixer
// keeps filter state that would hold it for good.
TEST (Vst3Host, OneNonFiniteInputSampleLeavesTheOutputFiniteAndUnchangedASecondLater)
{
    const auto renderWith = [] (float badValue, bool withBadSample)
    {
        auto plugin = loadBuiltPlugin (badsample::sampleRate, badsample::blockSize);
        EXPECT_NE (plugin, nullptr);
        plugin->prepareToPlay (badsample::sampleRate, badsample::blockSize);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, badsample::blockSize);

        // The callback fills a buffer fixed at badsample::blockSize, so n must not exceed that;
        // only the first n output samples are copied back.
        return badsample::render (badValue, withBadSample, [&] (float* const* in, float* const* out, int n)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, in[ch], n);
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (buffer.getReadPointer (ch), n, out[ch]);
        });
    };

    // Each render loads a fresh instance, so a bad value cannot leave state in the instance used
    // by the clean reference or by another bad value.
    const auto clean = renderWith (0.0f, false);

    for (const auto badValue : badsample::badValues)
    {
        SCOPED_TRACE (badValue);
        badsample::expectSameAfterOneSecond (clean, renderWith (badValue, true));
    }
}
