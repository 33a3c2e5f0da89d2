#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// Splits a button text into its lines, one word per line; three words become two lines
// ("Gate to Zero" -> "Gate to" / "Zero"). Blanks in a row give empty lines.
juce::StringArray splitIntoWords (const juce::String& text);

// The editor's flat text button: a 95-pixel wide box centred in the component with its text
// drawn one word per line. A toggling button is drawn by its toggle state, any other by
// whether it is being pressed.
class VornTextButton : public juce::Button
{
public:
    VornTextButton (const juce::String& offText, const juce::String& onText, bool clickToggles);

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;

    bool multiLine = false;
    juce::StringArray offWords;
    juce::StringArray onWords;
    const bool clickToggles;
    juce::Colour faceOffColour;
    juce::Colour faceOnColour;
    juce::Colour textOnColour;
    juce::Colour textOffColour;

    static constexpr int boxWidth = 95;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int lineCount() const;
    int multiLineBoxHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornTextButton)
};
