#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// Counts the repaint requests of a component without painting it. Every repaint request of a
// component (or of one of its children) reaches the component's cached image, which this is.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    static RepaintRecorder& attachTo (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder();
        c.setCachedComponentImage (recorder); // owned by the component from now on
        recorder->count = 0;                  // attaching repaints once
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0;
};
