#pragma once
#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>

// One level bar: the peak as a translucent bar, the RMS as a solid bar over it, and a two-pixel
// line at the highest peak painted since the last hold reset.
class SingleChannelPaint : public juce::Component
{
public:
    SingleChannelPaint (int minDb, int maxDb);

    void paint (juce::Graphics& g) override;

    // Height in pixels of a bar for a level, within an inner height.
    int barHeightFor (float levelDb, int innerHeight) const;
    // Top row of the hold line for the current hold value, within an inner height.
    int holdLineY (int innerHeight) const;
    juce::Colour holdLineColour() const;

    std::atomic<float> peakDb { -61.0f };
    std::atomic<float> rmsDb { -61.0f };
    float holdDb = -61.0f;
    const float minDb;
    const float maxDb;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleChannelPaint)
};
