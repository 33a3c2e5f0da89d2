#pragma once
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/VornTextButton.h"
#include "editor/controls/TarsineLogo.h"
#include "editor/controls/VornLabel.h"
#include "editor/controls/VornRotarySlider.h"
#include "editor/loudness/VornLUFSReading.h"
#include "editor/loudness/VornLoudnessMeter.h"
#include "editor/meters/VornGRMeter.h"
#include "editor/meters/VornLevels.h"

class TarsineR7AudioProcessor;

// The loudness page: a second level panel, the momentary, short-term and integrated loudness
// bars with Reset, the limiter and leveler gain-reduction meters with two numeric read-outs,
// and the loudness leveler's controls below.
class LoudnessTab : public juce::Component,
                    public juce::AudioProcessorValueTreeState::Listener,
                    private juce::Timer
{
public:
    explicit LoudnessTab (TarsineR7AudioProcessor& processor);
    ~LoudnessTab() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // Runs on whichever thread changed "LUFS Target": only records the new target.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Applies a recorded target on the message thread.
    void timerCallback() override;

    // Reset: asks the processor for its reset and empties the meters' held values.
    void resetLoudnessMeters();

    VornLevels& getLevels() { return levels; }
    VornRotarySlider& getKnob (int index) { return *knobs[index]; }
    VornLabel& getKnobLabel (int index) { return *knobLabels[index]; }
    int getNumKnobs() const { return knobs.size(); }
    VornTextButton& getAesModeButton() { return aesModeButton; }
    VornTextButton& getWindowButton() { return windowButton; }
    VornTextButton& getResetButton() { return resetButton; }
    VornGRMeter& getGRMeter (int index) { return *grMeters[index]; }
    VornLoudnessMeter& getLoudnessMeter (int index) { return *loudnessMeters[index]; }
    VornLUFSReading& getReading (int index) { return *readings[index]; }
    TarsineLogo& getLogo() { return logo; }

private:
    void addKnob (int row);
    void applyTargetToMeters();

    VornLevels levels;
    TarsineR7AudioProcessor* processor;
    juce::OwnedArray<VornRotarySlider> knobs;
    juce::OwnedArray<VornLabel> knobLabels;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    VornTextButton aesModeButton { "Active", "Bypass", true };
    VornTextButton windowButton { "Tight", "Dynamic", true };
    VornTextButton resetButton { "Reset", "Reset", false };
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    juce::OwnedArray<VornGRMeter> grMeters;
    juce::OwnedArray<VornLoudnessMeter> loudnessMeters;
    juce::OwnedArray<VornLUFSReading> readings;
    TarsineLogo logo;
    std::atomic<bool> targetChanged { false };
    std::atomic<float> lufsTarget { -16.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessTab)
};
