#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include "editor/VornTextButton.h"
#include "editor/controls/VornFreezeSlider.h"
#include "editor/meters/VornLevelsMeter.h"

class TarsineR7AudioProcessor;

// A page's level panel: the two level bars with their scale, the freeze threshold slider at their
// left (shown while the meters show the input) and the Input/Output toggle below.
class VornLevels : public juce::Component,
                   public juce::Button::Listener,
                   private juce::ValueTree::Listener
{
public:
    VornLevels (TarsineR7AudioProcessor& processor, int index);
    ~VornLevels() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Sets the toggle from the processor's one Input/Output flag, which both pages' panels share,
    // and shows the freeze slider only while the meters show the input. The panel also follows by
    // itself whenever the flag is set through the processor on the message thread.
    void showSharedLevelsChoice();

    VornLevelsMeter& getMeter() noexcept { return meter; }
    VornTextButton& getToggle() noexcept { return toggle; }
    VornFreezeSlider& getFreezeSlider() noexcept { return freezeSlider; }

private:
    void showFreezeSliderFor (bool metersShowOutput);
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    TarsineR7AudioProcessor* processor;
    // Which page the panel is on: 0 the processing page, 1 the loudness page.
    int index;
    VornLevelsMeter meter;
    VornTextButton toggle;
    // Declared before the attachments so that the attachment goes first on destruction: it
    // still talks to the slider when it is destroyed.
    VornFreezeSlider freezeSlider;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLevels)
};
