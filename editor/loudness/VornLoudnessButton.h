#pragma once
#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/loudness/LoudnessConstants.h"

// The numeric loudness readout box below a loudness bar.
class VornLoudnessButton : public juce::Component
{
public:
    VornLoudnessButton (int floorLufs, bool holdMode);

    void paint (juce::Graphics&) override;

    // What paint draws, exposed so the meters' behaviour can be checked without pixels.
    juce::String getText() const;
    juce::Colour getTextColour() const;

    std::atomic<float> value { loudness::emptyHeld };
    float minLufs;
    bool holdMode;
    float target = loudness::defaultTarget;
    int limit = loudness::overTargetTickLimit;
    int count = 0;
};

// Loudness as text with one decimal, "+" from 0 up, and "-Inf" at or below floor - 1.
juce::String makeLoudnessText (float value, float floorLufs);
