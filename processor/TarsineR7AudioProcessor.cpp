/*
 * Wires the host's parameters, the stored state and level meters around an engine whose controls
 * are atomics. On the audio thread, processBlock silences non-finite input and clears output-only
 * channels. It then writes parameters to the engine: every control after a preset change,
 * otherwise only the changed decibel values. processChunks then feeds each prepared-size piece
 * through the dry push, the engine, the wet/dry mix and the level taps. Meter reads and
 * prepareToPlay share levelTapRebuildLock around the smoothers, history rings and pending-advance
 * counters. Nothing is processed or measured until prepareToPlay sets prepared.
 */
#include "processor/TarsineR7AudioProcessor.h"

#include "editor/TarsineR7AudioProcessorEditor.h"

#include "processor/ControlValueConversions.h"
#include "processor/LevelMeasurement.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterTable.h"
#include "processor/StateBlock.h"
#include "processor/StateProperties.h"

#include <cmath>
#include <limits>

static_assert (numParameters == 16, "the raw value table holds one pointer per parameter");

namespace
{
constexpr float levelFloorDb = -100.0f;
// Returned by readLevelDb before preparation, with fewer than two output channels, or for a
// channel with no smoother or scratch row.
constexpr float levelUnavailableDb = -61.0f;
// A counter is only added to while it is below half of int's range, so adding one block cannot
// overflow it even when no meter read clears it for a long time.
constexpr int maximumPendingAdvance = std::numeric_limits<int>::max() / 2;

void storeControl (std::atomic<double>& control, double value) { control.store (value, std::memory_order_relaxed); }

// A value that is not a number on either side counts as changed.
bool differs (float a, float b) { return ! (a == b); }

// A sample that is not finite would stay for good in the state of the dry path's fractional delay
// (and the wet/dry sum multiplies it by zero only to give NaN again), so it becomes silence before
// anything reads the block. The comparison is false for NaN and for both infinities.
void silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels)
{
    // A cleared buffer holds only zeros, so there is nothing to scan.
    if (buffer.hasBeenCleared())
        return;

    const int n = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // Only input channels are scanned; the caller clears the output-only channels right after.
    for (int c = 0; c < juce::jmin (numChannels, buffer.getNumChannels()); ++c)
    {
        auto* samples = channels[c];

        for (int i = 0; i < n; ++i)
            samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : 0.0f;
    }
}

// Records, per channel, how many samples were pushed since the last meter read. readLevelDb takes
// the count with exchange(0) and skips the smoother that many steps, so the release follows audio
// time rather than how often the meter is polled. For example, two 512-sample blocks and then one
// read skip 1024 steps.
void countPendingAdvance (std::atomic<int>* pending, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
        if (pending[c].load (std::memory_order_relaxed) < maximumPendingAdvance)
            pending[c].fetch_add (numSamples, std::memory_order_relaxed);
}
} // namespace

//==============================================================================
TarsineR7AudioProcessor::TarsineR7AudioProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, StateProperties::treeType, createParameterLayout()),
      bypassMixer (latencySamples)
{
    // rawValueOrDefault dereferences these pointers without a check, so every id in parameterIds
    // must exist in the layout; the jassert catches a missing one only in debug builds.
    for (int row = 0; row < numParameters; ++row)
    {
        rawParameterValues[(size_t) row] = parameters.getRawParameterValue (parameterIds[row]);
        jassert (rawParameterValues[(size_t) row] != nullptr);
    }

    // Fully wet is the unbypassed mix; writeControlValues and processBlockBypassed switch it on
    // every block.
    bypassMixer.setWetMixProportion (1.0f);

    peakHistory.fillValue = 0.0;
    rmsHistory.fillValue = 0.0;

    // The defaults must be in the tree before bypassed is read from it, and the engine controls
    // are written before any block can run.
    initialiseStateDefaults();
    updateAllFromParameters();

    presetManager = std::make_unique<PresetManager> (parameters);
    presetManager->addListener (this);

    setLatencySamples (latencySamples);
}

TarsineR7AudioProcessor::~TarsineR7AudioProcessor()
{
    // A queued async update must not run handleAsyncUpdate on an object being destroyed; the
    // preset manager goes in the body, before the members it was built from.
    cancelPendingUpdate();
    presetManager.reset();
}

//==============================================================================
const juce::String TarsineR7AudioProcessor::getName() const { return "TarsineR7s"; }
double TarsineR7AudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TarsineR7AudioProcessor::acceptsMidi() const { return false; }
bool TarsineR7AudioProcessor::producesMidi() const { return false; }
bool TarsineR7AudioProcessor::isMidiEffect() const { return false; }
bool TarsineR7AudioProcessor::hasEditor() const { return true; }
int TarsineR7AudioProcessor::getNumPrograms() { return 1; }
int TarsineR7AudioProcessor::getCurrentProgram() { return 0; }
void TarsineR7AudioProcessor::setCurrentProgram (int) {}
const juce::String TarsineR7AudioProcessor::getProgramName (int) { return {}; }
void TarsineR7AudioProcessor::changeProgramName (int, const juce::String&) {}
void TarsineR7AudioProcessor::releaseResources() {}

juce::AudioProcessorEditor* TarsineR7AudioProcessor::createEditor()
{
    return new TarsineR7AudioProcessorEditor (*this);
}

bool TarsineR7AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo, with the input matching the output, so processing always sees the same
    // channel count on both sides.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void TarsineR7AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numChannels = getTotalNumOutputChannels();
    // jmax keeps the spec non-zero when a host reports a zero block size or no channels.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock),
                                        (juce::uint32) juce::jmax (1, numChannels) };

    bypassMixer.prepare (spec);

    engine.prepare (spec);

    {
        // readLevelDb holds the same lock, so a meter read never sees the smoothers, counters or
        // rings halfway through a rebuild.
        const juce::ScopedLock rebuilding (levelTapRebuildLock);

        const auto resetSmoothers = [&] (std::vector<juce::SmoothedValue<float>>& smoothers, float releaseSeconds)
        {
            smoothers.clear();

            for (int c = 0; c < numChannels; ++c)
            {
                juce::SmoothedValue<float> smoother (levelFloorDb);
                // The ramp is counted in samples: a 0.3 s release at 48000 Hz gives 14400 steps.
                smoother.reset ((int) std::floor ((double) releaseSeconds * sampleRate));
                smoothers.push_back (smoother);
            }
        };
        resetSmoothers (peakLevels, peakReleaseSeconds);
        resetSmoothers (rmsLevels, rmsReleaseSeconds);

        // One counter per channel, and at least one even with no channels, so the arrays are never
        // empty.
        peakPendingAdvance.reset (new std::atomic<int>[(size_t) juce::jmax (1, numChannels)]);
        rmsPendingAdvance.reset (new std::atomic<int>[(size_t) juce::jmax (1, numChannels)]);

        for (int c = 0; c < juce::jmax (1, numChannels); ++c)
        {
            peakPendingAdvance[(size_t) c].store (0);
            rmsPendingAdvance[(size_t) c].store (0);
        }

        // One second of history plus a sample: 48001 samples at 48000 Hz.
        const int historySamples = (int) sampleRate + 1;
        peakHistory.fillValue = 0.0;
        rmsHistory.fillValue = 0.0;
        peakHistory.prepare (numChannels, historySamples);
        rmsHistory.prepare (numChannels, historySamples);
        peakScratch.setSize (numChannels, historySamples);
        rmsScratch.setSize (numChannels, historySamples);

        // A read of the whole ring would leave no room for the next push, so at low rates the
        // RMS window keeps one prepared block of the ring free.
        preparedBlockSize = (int) spec.maximumBlockSize;
        preparedChannels = numChannels;
        // At 8000 Hz with 4096-sample blocks the ring holds 8001 samples, so the window is at most
        // 3905; the lower bound of 1 holds even when a block exceeds the ring.
        rmsReadSamples = juce::jlimit (1, rmsWindowSamples, historySamples - preparedBlockSize);
    }

    // Preparing may reset the engine, so every control is rewritten, not only the changed ones.
    updateAllParametersNow();

    // Stored last, so processChunks and readLevelDb never run on a half-built setup.
    prepared.store (true);
}

//==============================================================================
void TarsineR7AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    silenceNonFiniteSamples (buffer, getTotalNumInputChannels());

    for (auto c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    bool expected = true;

    // Takes the flag that presetChanged sets from another thread exactly once: when it was set, it
    // is cleared and every control is rewritten, and a later preset change sets it again for the
    // next block.
    if (fullParameterUpdatePending.compare_exchange_strong (expected, false))
        updateAllParametersNow();
    else
        updateChangedParameters();

    processChunks (buffer, true);
}

void TarsineR7AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    silenceNonFiniteSamples (buffer, getTotalNumInputChannels());

    for (auto c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    // The engine is skipped and nothing is metered, but dry samples are still pushed, so the
    // mixer's delay stays fed while bypassed.
    applyBypassToMixer (true);
    processChunks (buffer, false);
}

// The mixer's dry buffer and the level rings are sized for the prepared block length, so a
// longer host block is worked through in pieces of at most that length.
void TarsineR7AudioProcessor::processChunks (juce::AudioBuffer<float>& buffer, bool runEngine)
{
    if (! prepared.load())
        return;

    // Channels beyond those prepared for are left untouched.
    const int numChannels = juce::jmin (buffer.getNumChannels(), preparedChannels);
    const int total = buffer.getNumSamples();

    if (numChannels <= 0)
        return;

    // A 1000-sample host block with a prepared size of 512 is worked through as pieces of 512 and
    // 488.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int length = juce::jmin (preparedBlockSize, total - start);
        // The chunk refers to the host buffer's own memory, so the engine writes its output in
        // place.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);

        // levelsPost chooses the tap point: the input before processing, or the mixed output after
        // it.
        if (runEngine && ! levelsPost.load())
            runLevelTaps (chunk);

        const juce::dsp::AudioBlock<float> block (chunk);
        // The dry copy is taken before the engine overwrites the block.
        bypassMixer.pushDrySamples (block);

        if (runEngine)
            engine.processStereoBlock (block);

        bypassMixer.mixWetSamples (block);

        if (runEngine && levelsPost.load())
            runLevelTaps (chunk);
    }
}

void TarsineR7AudioProcessor::runLevelTaps (const juce::AudioBuffer<float>& block)
{
    const int n = block.getNumSamples();

    // Each counter is raised before the matching push, so a meter read skips at least as many
    // steps as the samples it can see.
    countPendingAdvance (peakPendingAdvance.get(), (int) peakLevels.size(), n);
    peakHistory.push (block);
    countPendingAdvance (rmsPendingAdvance.get(), (int) rmsLevels.size(), n);
    rmsHistory.push (block);
}

//==============================================================================
ParameterSnapshot TarsineR7AudioProcessor::snapshotParameters() const
{
    const auto raw = [this] (int row) { return rawValueOrDefault (row); };

    ParameterSnapshot s;
    s.drive = raw (driveRow);
    s.freezeGateThreshold = raw (freezeGateThresholdRow);
    s.density = raw (densityRow);
    s.detail = raw (detailRow);
    s.lows = raw (lowsRow);
    s.highs = raw (highsRow);
    s.tarsineBass = raw (tarsineBassRow);
    s.gateToZero = raw (gateToZeroRow);
    s.lufsTarget = raw (lufsTargetRow);
    s.lufsDrive = raw (lufsDriveRow);
    s.aesLoudnessMode = raw (aesLoudnessModeRow);
    s.sixtySecondWindow = raw (sixtySecondWindowRow);
    s.truePeak = raw (truePeakRow);
    s.masterOut = raw (masterOutRow);
    // Bypass comes from the atomic that setBypass and state loads keep, not from the parameter
    // table.
    s.bypass = bypassed.load();
    // The choice is truncated to an int.
    s.codec = (int) raw (codecRow);
    s.monoBass = raw (monoBassRow);
    return s;
}

void TarsineR7AudioProcessor::writeControlValues (const ParameterSnapshot& s, bool onlyChangedDecibelValues)
{
    auto& st = engine.state;
    const auto& last = lastParameters;
    // Only the decibel gains are skipped when they are unchanged; density, detail, codec and
    // bypass are written on every call.
    const auto decibelValue = [onlyChangedDecibelValues] (std::atomic<double>& control, float value, float previous)
    {
        if (! onlyChangedDecibelValues || differs (value, previous))
            storeControl (control, decibelsToControlGain (value));
    };

    decibelValue (st.driveGain, s.drive, last.drive);
    decibelValue (st.freezeThresholdGain, s.freezeGateThreshold, last.freezeGateThreshold);
    storeControl (st.densityAmount, densityToControlAmount (s.density));
    storeControl (st.detailAmount, detailToControlAmount (s.detail));
    decibelValue (st.lowsGain, s.lows, last.lows);
    decibelValue (st.highsGain, s.highs, last.highs);
    decibelValue (st.lufsTargetGain, s.lufsTarget, last.lufsTarget);
    decibelValue (st.truePeakGain, s.truePeak, last.truePeak);
    decibelValue (st.masterOutGain, s.masterOut, last.masterOut);
    storeControl (st.codecChoice, (double) s.codec);

    applyBypassToMixer (s.bypass);
    // Kept so the next changed-only update compares against what was last written.
    lastParameters = s;
}

// A value that is not a number (a stored state or preset can carry one) must never reach the
// engine, where it would poison every filter for the rest of the instance's life.
float TarsineR7AudioProcessor::rawValueOrDefault (int row) const
{
    const float value = rawParameterValues[(size_t) row]->load (std::memory_order_relaxed);
    // The stored default for the row stands in, so a NaN never reaches a conversion.
    return std::isnan (value) ? parameterDefaults[row] : value;
}

void TarsineR7AudioProcessor::updateChangedParameters() { writeControlValues (snapshotParameters(), true); }

void TarsineR7AudioProcessor::updateAllParametersNow() { writeControlValues (snapshotParameters(), false); }

// Writes the gains, density and detail directly, with no lastParameters bookkeeping; codec and
// bypass are written on the next block by writeControlValues anyway.
void TarsineR7AudioProcessor::updateAllFromParameters()
{
    const auto raw = [this] (int row) { return rawValueOrDefault (row); };
    auto& st = engine.state;

    storeControl (st.driveGain, decibelsToControlGain (raw (driveRow)));
    storeControl (st.freezeThresholdGain, decibelsToControlGain (raw (freezeGateThresholdRow)));
    storeControl (st.densityAmount, densityToControlAmount (raw (densityRow)));
    storeControl (st.detailAmount, detailToControlAmount (raw (detailRow)));
    storeControl (st.lowsGain, decibelsToControlGain (raw (lowsRow)));
    storeControl (st.highsGain, decibelsToControlGain (raw (highsRow)));
    storeControl (st.lufsTargetGain, decibelsToControlGain (raw (lufsTargetRow)));
    storeControl (st.truePeakGain, decibelsToControlGain (raw (truePeakRow)));
    storeControl (st.masterOutGain, decibelsToControlGain (raw (masterOutRow)));
}

// Setting the proportion the mixer already has leaves its ramps alone.
void TarsineR7AudioProcessor::applyBypassToMixer (bool isBypassed)
{
    bypassMixer.setWetMixProportion (isBypassed ? 0.0f : 1.0f);
}

void TarsineR7AudioProcessor::presetChanged (const juce::String&)
{
    // Only raises the flag; the full rewrite happens on the audio thread at the start of the next
    // block.
    fullParameterUpdatePending.store (true);
}

//==============================================================================
void TarsineR7AudioProcessor::initialiseStateDefaults()
{
    auto& state = parameters.state;

    // Only missing properties are added; values already in the tree are kept.
    for (const auto& entry : StateProperties::propertyDefaults)
        if (! state.hasProperty (entry.property))
            state.setProperty (entry.property, entry.value, nullptr);

    bypassed.store ((bool) state.getProperty (StateProperties::bypassToggle));
}

void TarsineR7AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // readStateXml reads back the binary layout that copyXmlToBinary writes.
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TarsineR7AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = readStateXml (data, sizeInBytes))
    {
        // The root's tag is matched without regard to case.
        if (xml->getTagName().equalsIgnoreCase (StateProperties::treeType.toString()))
        {
            auto restored = juce::ValueTree::fromXml (*xml);

            // Whatever case the stored root had, the tree keeps its own type.
            juce::ValueTree newState (StateProperties::treeType);
            newState.copyPropertiesAndChildrenFrom (restored, nullptr);

            // A state without the property loads as not bypassed.
            bypassed.store ((bool) newState.getProperty (StateProperties::bypassToggle, false));
            parameters.replaceState (newState);
            // Runs after the tree replacement, since a stored parameter value may be NaN.
            resetParametersThatAreNotANumber();
        }
    }

    // Runs whether or not the block was accepted, so a refused block keeps the current state and
    // still has every property filled in.
    initialiseStateDefaults();
    updateAllFromParameters();
}

void TarsineR7AudioProcessor::resetParametersThatAreNotANumber()
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (std::isnan (ranged->getValue()))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());
}

void TarsineR7AudioProcessor::setBypass (bool shouldBypass)
{
    bypassed.store (shouldBypass);
    // No undo manager is passed, so the change is not undoable.
    parameters.state.setProperty (StateProperties::bypassToggle, shouldBypass, nullptr);
}

void TarsineR7AudioProcessor::setLevelsPost (bool measureOutput)
{
    levelsPost.store (measureOutput);
    // Both toggles always hold the same value.
    parameters.state.setProperty (StateProperties::levelsToggleA, measureOutput, nullptr);
    parameters.state.setProperty (StateProperties::levelsToggleB, measureOutput, nullptr);
}

// Runs on the message thread when a triggered async update is delivered.
void TarsineR7AudioProcessor::handleAsyncUpdate() { engine.resetMinuteCounter(); }

//==============================================================================
float TarsineR7AudioProcessor::getPeakLevelDb (int channel) { return readLevelDb (channel, false); }

float TarsineR7AudioProcessor::getRmsLevelDb (int channel) { return readLevelDb (channel, true); }

float TarsineR7AudioProcessor::readLevelDb (int channel, bool rms)
{
    // Mono instances report no level.
    if (! prepared.load() || getTotalNumOutputChannels() < 2)
        return levelUnavailableDb;

    const juce::ScopedLock rebuilding (levelTapRebuildLock);

    auto& smoothers = rms ? rmsLevels : peakLevels;
    auto& history = rms ? rmsHistory : peakHistory;
    auto& scratch = rms ? rmsScratch : peakScratch;
    auto* pending = rms ? rmsPendingAdvance.get() : peakPendingAdvance.get();
    // The window never exceeds what the ring holds.
    const int window = juce::jmin (rms ? rmsReadSamples : peakWindowSamples, history.getSize());

    if (channel < 0 || channel >= (int) smoothers.size() || channel >= scratch.getNumChannels())
        return levelUnavailableDb;

    auto& smoother = smoothers[(size_t) channel];
    // Catches the smoother up on the samples pushed since the last read before the new level is
    // applied.
    smoother.skip (pending[channel].exchange (0, std::memory_order_relaxed));

    scratch.setNotClear();
    history.readLatest (scratch.getWritePointer (channel), channel, window);

    const float level = rms ? measureRmsDb (scratch, channel, window) : measurePeakDb (scratch, channel, window);
    applyLevelBallistics (smoother, level);
    return smoother.getCurrentValue();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TarsineR7AudioProcessor(); }
