#pragma once
#include <array>
#include <juce_graphics/juce_graphics.h>

// Where the loudness page puts its panels and children for a given page size. Proportions of
// the page size are single-precision products truncated toward zero.
struct LoudnessTabLayout
{
    juce::Rectangle<int> leftPanel, middlePanel, rightPanel, bottomPanel;
    juce::Rectangle<int> levels;
    std::array<juce::Rectangle<int>, 3> loudnessMeters; // Momentary, Short Term, Integrated
    juce::Rectangle<int> resetButton;
    std::array<juce::Rectangle<int>, 2> grMeters;       // LIM, LU G/R
    std::array<juce::Rectangle<int>, 2> readings;       // INTEGRATED, SHORT TERM
    juce::Rectangle<int> logo;
    // The six 117-wide control boxes, left to right: LUFS Target, LUFS Drive, the AES mode
    // button, the window button, True Peak dBFS, Master Out.
    std::array<juce::Rectangle<int>, 6> controlBoxes;
};

LoudnessTabLayout computeLoudnessTabLayout (int width, int height);
