#pragma once

#include "engine/GainReductionMeters.h"
#include "engine/core/EngineState.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// The engine as the audio processor sees it: owns the processing core's state,
// runs it sample by sample over each stereo block in place, and publishes the
// gain-reduction, gate and loudness values the editor polls.
class TarsineProcessor
{
public:
    TarsineProcessor();
    ~TarsineProcessor();

    void prepare(const juce::dsp::ProcessSpec& newSpec);
    void processStereoBlock(const juce::dsp::AudioBlock<float>& block);

    float getGainReductionDb(int meter) const;
    float getMomentaryLoudness() const;
    float getShortTermLoudness() const;
    float getIntegratedLoudness() const;
    bool getPauseFlag() const;
    int getGateState(int index) const;

    // The loudness page's reset request; restarts the minute count.
    void resetMinuteCounter();

    // Value-initialised: every field not given a value of its own starts at zero.
    tarsine::EngineState state {};

private:
    void processChunk(const juce::dsp::AudioBlock<float>& block, size_t start, size_t length);

    static constexpr int numMeters = GainReductionMeters::numMeters;
    static constexpr int numGateStates = 5;

    juce::dsp::ProcessSpec spec {};
    GainReductionMeters meters;
    std::array<std::atomic<int>, numGateStates> gateStates;
    std::atomic<bool> isPrepared { false };
    std::atomic<int> minuteCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarsineProcessor)
};
