#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/GUI.h"

class TarsineR7AudioProcessor;

// The plug-in window. It holds one GUI at its fixed logical size and scales it as a whole to
// the window, which keeps the GUI's aspect ratio between 750 and 1250 pixels wide.
class TarsineR7AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int minimumWidth = 750;
    static constexpr int maximumWidth = 1250;

    explicit TarsineR7AudioProcessorEditor (TarsineR7AudioProcessor&);
    ~TarsineR7AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // A stored window scale as the window can show it: limited to the window's size range,
    // 1 when it is not a finite number.
    static float toUsableSizeRatio (double storedRatio);

    TarsineR7AudioProcessor& processor;
    GUI gui;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarsineR7AudioProcessorEditor)
};
