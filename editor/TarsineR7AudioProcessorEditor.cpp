/*
 * Sizes the plug-in window and scales the fixed-size GUI into it. The constructor reads the stored
 * scale, sets the resize limits and a fixed aspect ratio, and only then sizes the window. Each
 * later resize computes the scale from the width, applies it to the GUI as a transform and writes
 * it back to the state. Key presses go to the GUI's tab shortcut.
 */
#include "editor/TarsineR7AudioProcessorEditor.h"

#include "processor/StateProperties.h"
#include "processor/TarsineR7AudioProcessor.h"

#include <cmath>

TarsineR7AudioProcessorEditor::TarsineR7AudioProcessorEditor (TarsineR7AudioProcessor& p)
    : juce::AudioProcessorEditor (&p),
      processor (p),
      gui (p)
{
    // Read before the size rules are set: setting them resizes the window, and every resize
    // stores its scale.
    const float ratio = toUsableSizeRatio (processor.parameters.state.getProperty (StateProperties::sizeRatio));

    addAndMakeVisible (gui);
    setResizable (true, true);

    const auto logicalWidth = static_cast<float> (GUI::logicalWidth);
    const auto logicalHeight = static_cast<float> (GUI::logicalHeight);
    const float aspectRatio = logicalWidth / logicalHeight;

    // The aspect ratio is 1000 / 710, so heights run from 532 (750 x 0.71 = 532.5, truncated) to
    // 887.
    setResizeLimits (minimumWidth, static_cast<int> (static_cast<float> (minimumWidth) / aspectRatio),
                     maximumWidth, static_cast<int> (static_cast<float> (maximumWidth) / aspectRatio));
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    setSize (static_cast<int> (ratio * logicalWidth), static_cast<int> (ratio * logicalHeight));

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
}

TarsineR7AudioProcessorEditor::~TarsineR7AudioProcessorEditor() = default;

float TarsineR7AudioProcessorEditor::toUsableSizeRatio (double storedRatio)
{
    if (! std::isfinite (storedRatio))
        return 1.0f;

    // The ratio is kept between 0.75 and 1.25: a stored 2.0 opens at 1250 x 887, and a NaN or
    // infinity opens at 1000 x 710.
    const double smallest = static_cast<double> (minimumWidth) / GUI::logicalWidth;
    const double largest = static_cast<double> (maximumWidth) / GUI::logicalWidth;
    return static_cast<float> (juce::jlimit (smallest, largest, storedRatio));
}

// Draws nothing, because the GUI covers the whole window.
void TarsineR7AudioProcessorEditor::paint (juce::Graphics&)
{
}

void TarsineR7AudioProcessorEditor::resized()
{
    // The GUI keeps its logical bounds and only its transform changes; a 750 px wide window gives
    // a scale of 0.75.
    const float scale = static_cast<float> (getWidth()) / static_cast<float> (GUI::logicalWidth);
    gui.setTransform (juce::AffineTransform::scale (scale));
    gui.setBounds (0, 0, GUI::logicalWidth, GUI::logicalHeight);
    processor.parameters.state.setProperty (StateProperties::sizeRatio, static_cast<double> (scale), nullptr);
}

bool TarsineR7AudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The physical state of the digit keys counts, not the event's key code.
    return gui.selectTabFromShortcut (key.getModifiers().isCtrlDown(),
                                      juce::KeyPress::isKeyCurrentlyDown ('1'),
                                      juce::KeyPress::isKeyCurrentlyDown ('2'));
}
