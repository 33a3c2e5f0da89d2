#pragma once
#include <atomic>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/VornLookAndFeel.h"

// The level panel's vertical slider for the freeze gate threshold. Its pointer is drawn in the
// accent colour while the freeze gate holds and in grey otherwise.
class VornFreezeSlider : public juce::Slider,
                         public juce::Timer
{
public:
    explicit VornFreezeSlider (std::function<int()> isFrozen);
    ~VornFreezeSlider() override;

    void updateActiveColour();
    void timerCallback() override;

private:
    int readFrozen() const;

    VornLookAndFeel lookAndFeel;
    std::function<int()> isFrozen;
    std::atomic<int> frozen { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornFreezeSlider)
};
