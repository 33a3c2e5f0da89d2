#pragma once
#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/loudness/LoudnessConstants.h"

// The vertical bar of a loudness meter, with the held value as a coloured line in hold mode.
class LUFSPaint : public juce::Component
{
public:
    LUFSPaint (int minimumLufs, int maximumLufs, bool holdMode);

    void paint (juce::Graphics&) override;

    // Filled height of the bar inside the outline, and the row of the held line.
    int getFillHeight() const;
    int getHeldLineY() const;

    std::atomic<float> value { loudness::emptyBarValue };
    std::atomic<float> held { loudness::emptyBarValue };
    float minLufs;
    float maxLufs;
    bool holdMode;
    float target = loudness::defaultTarget;
    int limit = loudness::overTargetTickLimit;
    int count = 0;
};
