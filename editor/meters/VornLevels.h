#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include "editor/VornTextButton.h"
#include "editor/controls/VornFreezeSlider.h"
#include "editor/meters/VornLevelsMeter.h"

class TarsineR7AudioProcessor;

// A page's level panel: the two level bars with their scale, the freeze threshold slider at their
// left (shown while the meters show the input) and the Input/Output toggle below.
class VornLevels : public juce::Component,
                   public juce::Button::Listener
{
public:
    VornLevels (TarsineR7AudioProcessor& processor, int index);
    ~VornLevels() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Sets the toggle from this panel's state property ("levelsToggleA" for panel 0, else
    // "levelsToggleB") and shows the freeze slider only while the meters show the input.
    void restoreToggleFromState();

    VornLevelsMeter& getMeter() noexcept { return meter; }
    VornTextButton& getToggle() noexcept { return toggle; }
    VornFreezeSlider& getFreezeSlider() noexcept { return freezeSlider; }

private:
    void showFreezeSliderFor (bool metersShowOutput);

    TarsineR7AudioProcessor* processor;
    int index;
    VornLevelsMeter meter;
    VornTextButton toggle;
    // Declared before the attachments so that the attachment goes first on destruction: it
    // still talks to the slider when it is destroyed.
    VornFreezeSlider freezeSlider;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLevels)
};
