#pragma once
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/loudness/LUFSMultiPaint.h"
#include "editor/loudness/LoudnessConstants.h"
#include "editor/loudness/VornLoudnessButton.h"

class TarsineR7AudioProcessor;

// One bar that stacks integrated, short-term and momentary loudness on a scale of the LUFS
// target +/- 4 LU, with an amber pointer at the target, a held momentary peak and a readout
// of the held integrated loudness. Always in hold mode.
class VornLoudnessMultiMeter : public juce::Component,
                               private juce::MultiTimer
{
public:
    VornLoudnessMultiMeter (TarsineR7AudioProcessor& processor,
                            std::function<float()> getIntegrated,
                            std::function<float()> getShortTerm,
                            std::function<float()> getMomentary,
                            juce::String title,
                            float minLufs);
    ~VornLoudnessMultiMeter() override;

    void setTarget (float targetLufs);

    void resized() override;
    void paint (juce::Graphics&) override;

    // Timer 0 polls the three values, timer 1 empties the held integrated value.
    void timerCallback (int timerID) override;

    float getTarget() const { return target; }
    float getMinLufs() const { return minLufs; }
    float getMaxLufs() const { return maxLufs; }
    float getHeld() const { return held; }
    float getPeakHold() const { return peakHold; }
    const LUFSMultiPaint& getBar() const { return bar; }
    const VornLoudnessButton& getReadout() const { return readout; }

    // The scale's marks at the current size: value and vertical position, bottom first.
    struct ScaleMark { float value; float y; bool labelled; };
    juce::Array<ScaleMark> getScaleMarks() const;

    static constexpr int barWidth = 35;
    static constexpr int barHeight = 315;
    static constexpr int readoutHeight = 27;

private:
    void poll();
    float getScaleBottom() const;

    TarsineR7AudioProcessor* processor;
    float minLufs;
    float maxLufs;
    float target = loudness::defaultTarget;
    float held = loudness::emptyHeld;
    float peakHold = loudness::emptyBarValue;
    int holdTicks = 0;
    int holdTimeMs = 4000;
    std::function<float()> getIntegrated;
    std::function<float()> getShortTerm;
    std::function<float()> getMomentary;
    juce::String title;
    LUFSMultiPaint bar;
    VornLoudnessButton readout;
    float rangeLu = 4.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLoudnessMultiMeter)
};
