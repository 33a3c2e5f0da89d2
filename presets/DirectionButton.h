#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar's chevron buttons: previous (0, points left), next (1, points right) and the
// menu chevron (2, points down).
class DirectionButton : public juce::Button
{
public:
    enum Direction { previous = 0, next = 1, menu = 2 };

    DirectionButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The box the chevron is scaled into, for the given pressed state.
    juce::Rectangle<float> getChevronBox (bool isDown) const;

    // The closed chevron outline in its design box for a direction.
    static juce::Path makeChevron (int direction);

    int direction = previous;
    bool forceHighlight = false; // draws the chevron as if highlighted (the bar's hover)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectionButton)
};
