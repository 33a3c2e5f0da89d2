#pragma once
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/meters/SingleChannelPaint.h"

// Two level bars (left and right channel) with their "L"/"R" titles and a dB scale from -60 to
// +10 at their right. Polls its four getters every 20 ms and repaints the bars only when a level
// changed; once a second the held peaks fall back.
class VornLevelsMeter : public juce::Component,
                        public juce::MultiTimer
{
public:
    enum TimerIds { pollTimer = 0, holdResetTimer = 1 };

    VornLevelsMeter (std::function<float()> leftPeak, std::function<float()> rightPeak,
                     std::function<float()> leftRms, std::function<float()> rightRms);
    ~VornLevelsMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback (int timerID) override;

    SingleChannelPaint& getLeftBar() noexcept { return leftBar; }
    SingleChannelPaint& getRightBar() noexcept { return rightBar; }

    static constexpr int barWidth = 35;
    static constexpr int barHeight = 315;

private:
    void pollLevels();

    float minDb = -60.0f;
    float maxDb = 10.0f;
    std::function<float()> getLeftPeak, getRightPeak, getLeftRms, getRightRms;
    SingleChannelPaint leftBar, rightBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLevelsMeter)
};
