#pragma once
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/VornTextButton.h"
#include "editor/controls/CycleTextButton.h"
#include "editor/controls/TarsineLogo.h"
#include "editor/controls/VornGateMeter.h"
#include "editor/controls/VornLabel.h"
#include "editor/controls/VornRotarySlider.h"
#include "editor/loudness/VornLoudnessMultiMeter.h"
#include "editor/meters/VornGRMeter.h"
#include "editor/meters/VornLevels.h"

class TarsineR7AudioProcessor;

// The editor's main page: level meters on the left, gate lamps and gain-reduction meters in
// the middle, the loudness multi-meter on the right, and the control row below.
class ProcessingTab : public juce::Component,
                      public juce::AudioProcessorValueTreeState::Listener,
                      private juce::Timer
{
public:
    explicit ProcessingTab (TarsineR7AudioProcessor& processor);
    ~ProcessingTab() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // Runs on whichever thread changed "LUFS Target" or "Gate to Zero": only records the change.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Applies recorded parameter changes on the message thread.
    void timerCallback() override;

    // Children, in creation order, for the owner's tests and accessibility.
    VornLevels& getLevels() { return levels; }
    VornRotarySlider& getKnob (int index) { return *knobs[index]; }
    VornLabel& getKnobLabel (int index) { return *knobLabels[index]; }
    int getNumKnobs() const { return knobs.size(); }
    VornTextButton& getDetailButton() { return detailButton; }
    VornGRMeter& getGRMeter (int index) { return *grMeters[index]; }
    VornLoudnessMultiMeter& getMultiMeter() { return multiMeter; }
    CycleTextButton& getCodecButton() { return codecButton; }
    VornLabelledGateMeter& getFreezeLamp() { return freezeLamp; }
    VornLabelledGateMeter& getPauseLamp() { return pauseLamp; }
    TarsineLogo& getLogo() { return logo; }

private:
    void addKnob (int row);
    void resetBandMeters();

    VornLevels levels;
    TarsineR7AudioProcessor* processor;
    juce::OwnedArray<VornRotarySlider> knobs;
    juce::OwnedArray<VornLabel> knobLabels;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    VornTextButton detailButton { "Detail", "Detail", true };
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    juce::OwnedArray<VornGRMeter> grMeters;
    VornLoudnessMultiMeter multiMeter;
    CycleTextButton codecButton;
    VornLabelledGateMeter freezeLamp;
    VornLabelledGateMeter pauseLamp;
    TarsineLogo logo;
    std::atomic<bool> bandMetersResetPending { false };
    std::atomic<bool> targetPending { false };
    std::atomic<float> pendingTarget { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingTab)
};
