#pragma once

#include "engine/TarsineProcessor.h"
#include "presets/PresetManager.h"
#include "processor/BypassMixer.h"
#include "processor/ParameterSnapshot.h"
#include "processor/SampleHistoryBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

// The host-facing object of the plug-in: parameters and state, the engine, the
// latency-compensated bypass and the level taps of the editor's level meters.
// Large (the engine's state is embedded), so it is only ever created on the heap.
class TarsineR7AudioProcessor : public juce::AudioProcessor,
                                public juce::AsyncUpdater,
                                public PresetManager::Listener
{
public:
    static constexpr int latencySamples = 108;

    TarsineR7AudioProcessor();
    ~TarsineR7AudioProcessor() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The reset request (triggerAsyncUpdate) lands here on the message thread.
    void handleAsyncUpdate() override;

    // A preset was loaded or saved: the next block hands every parameter to the engine.
    void presetChanged (const juce::String& presetName) override;

    // The plug-in's own bypass, mirrored into "bypassToggle".
    void setBypass (bool shouldBypass);

    // Level meters measure the output (true) or the input (false). Both pages' panels show this
    // one flag, so both of their stored choices ("levelsToggleA", "levelsToggleB") take it.
    void setLevelsPost (bool measureOutput);

    // Displayed levels of channel 0 or 1 in dB, with instant rise and a 0.7 s linear fall.
    // Message thread only. -61 before the first prepareToPlay or with fewer than two outputs.
    float getPeakLevelDb (int channel);
    float getRmsLevelDb (int channel);

    juce::AudioProcessorValueTreeState parameters;

private:
    std::atomic<bool> prepared { false };

public:
    std::atomic<bool> bypassed { false };
    std::atomic<bool> levelsPost { false };

private:
    std::atomic<bool> fullParameterUpdatePending { false };
    juce::UndoManager undoManager;

public:
    TarsineProcessor engine;

private:
    ParameterSnapshot lastParameters;

public:
    std::unique_ptr<PresetManager> presetManager;

private:
    float rawValueOrDefault (int row) const;
    ParameterSnapshot snapshotParameters() const;
    void updateChangedParameters();
    void updateAllParametersNow();
    void updateAllFromParameters();
    void writeControlValues (const ParameterSnapshot& snapshot, bool onlyChangedDecibelValues);
    void applyBypassToMixer (bool isBypassed);

    void initialiseStateDefaults();
    void resetParametersThatAreNotANumber();

    void processChunks (juce::AudioBuffer<float>& buffer, bool runEngine);
    void runLevelTaps (const juce::AudioBuffer<float>& block);
    float readLevelDb (int channel, bool rms);

    BypassMixer bypassMixer;

    int peakWindowSamples = 50;
    int rmsWindowSamples = 14400;
    float peakReleaseSeconds = 0.7f;
    float rmsReleaseSeconds = 0.7f;

    std::vector<juce::SmoothedValue<float>> peakLevels;
    SampleHistoryBuffer peakHistory;
    juce::AudioBuffer<float> peakScratch;

    std::vector<juce::SmoothedValue<float>> rmsLevels;
    SampleHistoryBuffer rmsHistory;
    juce::AudioBuffer<float> rmsScratch;

    // The audio thread only counts the samples that the meter smoothers have to advance; the
    // message thread applies that advance before it reads or retargets a smoother, so each
    // smoother is touched by one thread only and the audio thread takes no lock.
    std::unique_ptr<std::atomic<int>[]> peakPendingAdvance;
    std::unique_ptr<std::atomic<int>[]> rmsPendingAdvance;

    // Keeps a read-out from meeting a prepareToPlay that rebuilds the taps on another thread.
    juce::CriticalSection levelTapRebuildLock;

    int preparedBlockSize = 0;
    int preparedChannels = 0;
    int rmsReadSamples = 14400;

    // Raw parameter values in table order, looked up once.
    std::array<std::atomic<float>*, 16> rawParameterValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarsineR7AudioProcessor)
};
