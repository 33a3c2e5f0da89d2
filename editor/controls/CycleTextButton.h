#pragma once
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>

// A button that steps through the choices of a parameter on each click and shows the current
// choice; it looks pressed whenever a choice other than the first is selected.
class CycleTextButton : public juce::TextButton,
                        public juce::AudioProcessorParameter::Listener,
                        private juce::AsyncUpdater
{
public:
    explicit CycleTextButton (juce::RangedAudioParameter* parameter);
    ~CycleTextButton() override;

    void setItems (const juce::StringArray& choices);
    void cycleToNextChoice();

    void paint (juce::Graphics& g) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // May arrive on any thread (host automation); the shown choice changes on the message thread.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    int getIndex() const noexcept { return index; }

    juce::Colour faceOffColour, faceOnColour, textOnColour, textOffColour;

private:
    void handleAsyncUpdate() override;
    int choiceForNormalisedValue (float normalisedValue) const;
    void showChoice (int newIndex);

    juce::RangedAudioParameter* parameter;
    juce::StringArray items;
    int index = 0;
    std::atomic<int> pendingIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CycleTextButton)
};
