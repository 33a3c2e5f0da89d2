#include "editor/controls/VornRotarySlider.h"
#include "editor/Palette.h"
#include <cmath>

VornRotarySlider::VornRotarySlider()
    : valueEditor ({}, 0)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setColour (juce::Slider::thumbColourId, accentColour);

    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    valueEditor.setFont (juce::Font (12.0f));
    valueEditor.setJustification (juce::Justification::centred);
    valueEditor.setSelectAllWhenFocused (true);
    valueEditor.addListener (this);
    valueEditor.setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
}

VornRotarySlider::~VornRotarySlider()
{
    // The entry's pop-up draws with this knob's look-and-feel and holds its text editor.
    juce::PopupMenu::dismissAllActiveMenus();
    valueEditor.removeListener (this);
    setLookAndFeel (nullptr);
}

double VornRotarySlider::parseEnteredValue (const juce::String& text)
{
    auto value = text.getDoubleValue();
    if (! std::isfinite (value))
        value = 0.0;
    return (double) (float) value;
}

void VornRotarySlider::mouseDoubleClick (const juce::MouseEvent&)
{
    valueMenu.clear();
    valueEditor.setText (juce::String (getValue()), juce::sendNotification);

    // The entry is never triggered as a menu item, so its result number is never returned; it is
    // non-zero only because the framework reserves 0 for "nothing chosen".
    valueMenu.addCustomItem (1, valueEditor, 75, 20, false, nullptr, "value");
    valueEditor.setWantsKeyboardFocus (true);

    auto mouse = juce::Desktop::getMousePosition();
    valueEntryOpen = true;
    valueMenu.showMenuAsync (juce::PopupMenu::Options()
                                 .withTargetScreenArea ({ mouse.x, mouse.y, 45, 12 })
                                 .withParentComponent (this),
                             juce::ModalCallbackFunction::forComponent (valueEntryClosed, this));

    valueEditor.moveCaretToEnd (false);
    valueEditor.moveCaretToTop (true);
    valueEditor.toFront (true);
    valueEditor.grabKeyboardFocus();
}

void VornRotarySlider::textEditorReturnKeyPressed (juce::TextEditor&)
{
    juce::PopupMenu::dismissAllActiveMenus();
}

void VornRotarySlider::valueEntryClosed (int, VornRotarySlider* knob)
{
    // The knob may have been destroyed while its entry was open.
    if (knob != nullptr)
        knob->commitValueEntry();
}

void VornRotarySlider::commitValueEntry()
{
    valueEntryOpen = false;
    setValue (parseEnteredValue (valueEditor.getText()), juce::sendNotificationAsync);
    valueEditor.setWantsKeyboardFocus (false);
}
