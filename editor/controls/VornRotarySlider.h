#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/VornLookAndFeel.h"

// The editor's rotary knob. A double-click opens a small text entry in a pop-up at the mouse;
// the typed value is applied when the pop-up closes (Return or a click elsewhere).
class VornRotarySlider : public juce::Slider,
                         public juce::TextEditor::Listener
{
public:
    VornRotarySlider();
    ~VornRotarySlider() override;

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    // The value that an entered text asks for: its leading number, or 0 when it has none or
    // when that number is not finite ("nan", "inf"), rounded to single precision.
    static double parseEnteredValue (const juce::String& text);

    bool isValueEntryOpen() const noexcept { return valueEntryOpen; }
    juce::TextEditor& getValueEditor() noexcept { return valueEditor; }

private:
    static void valueEntryClosed (int result, VornRotarySlider* knob);
    void commitValueEntry();

    VornLookAndFeel lookAndFeel;
    juce::PopupMenu valueMenu;
    juce::TextEditor valueEditor;
    bool valueEntryOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornRotarySlider)
};
