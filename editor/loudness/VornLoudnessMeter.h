#pragma once
#include <array>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/loudness/LUFSPaint.h"
#include "editor/loudness/LoudnessConstants.h"
#include "editor/loudness/VornLoudnessButton.h"

// A titled loudness bar on a fixed LUFS scale with a numeric readout below it.
// In hold mode it keeps the highest value of each second, shows it as a line and in the
// readout, and turns red only after the held value has stayed over the target for 15 s.
class VornLoudnessMeter : public juce::Component,
                          private juce::MultiTimer
{
public:
    VornLoudnessMeter (std::function<float()> getter, juce::String title, float minLufs, float maxLufs, bool holdMode);
    ~VornLoudnessMeter() override;

    void setTarget (float targetLufs);
    void clearHeld();

    void resized() override;
    void paint (juce::Graphics&) override;

    // Timer 0 polls the loudness, timer 1 empties the held value.
    void timerCallback (int timerID) override;

    float getHeld() const { return held; }
    float getTarget() const { return target; }
    const LUFSPaint& getBar() const { return bar; }
    const VornLoudnessButton& getReadout() const { return readout; }

    static constexpr int barWidth = 35;
    static constexpr int barHeight = 250;
    static constexpr int readoutHeight = 27;

private:
    void poll();

    float minLufs;
    float maxLufs;
    bool holdMode;
    float target = loudness::defaultTarget;
    float held = loudness::emptyHeld;
    std::function<float()> getter;
    juce::String title;
    LUFSPaint bar;
    VornLoudnessButton readout;
    const std::array<int, 10> scaleMarks { -40, -30, -24, -20, -16, -12, -9, -6, -3, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLoudnessMeter)
};
