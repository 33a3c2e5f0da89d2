#pragma once
#include <atomic>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/loudness/LoudnessConstants.h"

// One line of text: a title, the loudness and "LUFS". Every 80 ms it shows the larger of
// the current value and the empty held value; the held value is emptied every 20 ms.
class VornLUFSReading : public juce::Component,
                        private juce::MultiTimer
{
public:
    VornLUFSReading (std::function<float()> getter, juce::String title, float minLufs);
    ~VornLUFSReading() override;

    void paint (juce::Graphics&) override;

    // Timer 0 polls, timer 1 empties the held value.
    void timerCallback (int timerID) override;

    juce::String getText() const;
    float getShown() const { return shown.load(); }

    static constexpr int pollPeriodMs = 80;
    static constexpr int heldResetPeriodMs = 20;

private:
    std::function<float()> getter;
    std::atomic<float> shown { 0.0f };
    juce::String title;
    float minLufs;
    float held = loudness::emptyHeld;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLUFSReading)
};
