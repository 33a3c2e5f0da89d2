#pragma once
#include <atomic>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// A round 22-pixel lamp, centred in the area inset by 5, lit while its getter is non-zero.
class VornGateMeter : public juce::Component,
                      public juce::Timer
{
public:
    explicit VornGateMeter (std::function<int()> getter);
    ~VornGateMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // The lamp's circle in this component's coordinates.
    juce::Rectangle<float> getLampBounds() const;

private:
    std::function<int()> getter;
    std::atomic<int> state { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornGateMeter)
};

// The same lamp with its own lit colour and a caption beside it.
class VornLabelledGateMeter : public juce::Component,
                              public juce::Timer
{
public:
    enum Layout { lampLeft = 2, lampRight = 3 };

    VornLabelledGateMeter (std::function<int()> getter, juce::String label, int layout, juce::Colour onColour);
    ~VornLabelledGateMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    juce::Rectangle<float> getLampBounds() const;
    juce::Rectangle<int> getCaptionBounds() const;

private:
    std::function<int()> getter;
    std::atomic<int> state { 0 };
    juce::String label;
    juce::Colour onColour;
    int layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLabelledGateMeter)
};
