#pragma once
#include <array>
#include <juce_graphics/juce_graphics.h>

// Where the processing page puts its panels and children for a given page size. Proportions of
// the page size are single-precision products truncated toward zero.
struct ProcessingTabLayout
{
    juce::Rectangle<int> leftPanel, middlePanel, rightPanel, bottomPanel;
    juce::Rectangle<int> levels;
    juce::Rectangle<int> pauseLamp, freezeLamp;
    std::array<juce::Rectangle<int>, 5> grMeters; // LOW, MID, PRES, HIGH, LIM
    juce::Rectangle<int> multiMeter;
    juce::Rectangle<int> logo;
    std::array<juce::Rectangle<int>, 5> knobCells; // knob and caption together
    juce::Rectangle<int> codecButton, detailButton;
};

ProcessingTabLayout computeProcessingTabLayout (int width, int height);
