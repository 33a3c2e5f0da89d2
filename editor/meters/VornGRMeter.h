#pragma once
#include <atomic>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// A titled gain-reduction bar that grows down from its top as the reduction deepens, with a dB
// scale at its right and the value below. Polls its getter every 60 ms and repaints only when
// the value changed.
class VornGRMeter : public juce::Component,
                    public juce::Timer
{
public:
    VornGRMeter (std::function<float()> getter, juce::String title, float minDb, float maxDb);
    ~VornGRMeter() override;

    // Changes the scale's range (which picks one of the two scale forms); the bar's range stays.
    void setScaleRange (float minDb, float maxDb);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // The value row's text: one decimal with a sign for values of 0 and above, "MAX" at or
    // below one dB under the bar's minimum.
    juce::String getValueText() const;
    // Pixels of the 250-pixel bar box that stay unfilled below the reduction.
    int getUnfilledHeight() const;
    float getValue() const noexcept { return value; }

    static constexpr int barWidth = 35;
    static constexpr int barHeight = 250;

private:
    void drawScale (juce::Graphics& g, float x, float bottom) const;

    std::function<float()> getter;
    std::atomic<float> value { 0.0f };
    juce::String title;
    float minDb, maxDb;
    float scaleMinDb, scaleMaxDb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornGRMeter)
};
