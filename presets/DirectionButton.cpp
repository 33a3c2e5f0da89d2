/*
 * Draws the preset bar's chevron buttons. Each paint builds a closed chevron outline in its design
 * box, works out a box centred in the component for the pressed state, and scales the outline into
 * that box, with a faint backing fill on hover.
 */
#include "presets/DirectionButton.h"
#include "editor/Palette.h"

namespace
{
constexpr float chevronLength = 16.0f;
constexpr float chevronDepth = 10.3f;

// Joins the points in order into one closed outline: the first point starts the subpath and each
// later point adds a line.
juce::Path polygon (std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    bool first = true;
    for (auto p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
    path.closeSubPath();
    path.setUsingNonZeroWinding (true);
    return path;
}
} // namespace

DirectionButton::DirectionButton() : juce::Button ({})
{
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
}

juce::Path DirectionButton::makeChevron (int dir)
{
    switch (dir)
    {
        case previous:
            return polygon ({ { 0.0f, 8.0f }, { 8.7391f, 16.0f }, { 10.3049f, 14.5667f },
                              { 3.0951f, 8.0f }, { 10.2685f, 1.4333f }, { 8.7027f, 0.0f } });
        case next:
            return polygon ({ { 10.3049f, 8.0f }, { 1.5658f, 0.0f }, { 0.0f, 1.4333f },
                              { 7.2098f, 8.0f }, { 0.0364f, 14.5667f }, { 1.6022f, 16.0f } });
        // Any direction other than previous or next, menu included, gets the downward chevron,
        // whose design box is 16 wide by about 10.3 tall.
        default:
            return polygon ({ { 8.0f, 10.3049f }, { 16.0f, 1.5658f }, { 14.5667f, 0.0f },
                              { 8.0f, 7.2098f }, { 1.4333f, 0.0364f }, { 0.0f, 1.6022f } });
    }
}

juce::Rectangle<float> DirectionButton::getChevronBox (bool isDown) const
{
    // Only the menu chevron lies flat, so its box swaps length and depth. For a 40 by 24 button, a
    // left chevron gets x = 20 - 5.15 = 14.85.
    const bool pointsDown = direction == menu;
    auto boxWidth = pointsDown ? chevronLength : chevronDepth;
    auto boxHeight = pointsDown ? chevronDepth : chevronLength;
    auto x = (float) getWidth() * 0.5f - boxWidth * 0.5f;
    auto y = (float) getHeight() * 0.5f - boxHeight * 0.5f;

    // When pressed, the box loses 2 in each dimension and moves 1 right and down, so it stays
    // centred. jmax keeps the sizes from going negative.
    if (isDown)
    {
        boxWidth = juce::jmax (0.0f, boxWidth - 2.0f);
        boxHeight = juce::jmax (0.0f, boxHeight - 2.0f);
        x += 1.0f;
        y += 1.0f;
    }

    return { x, y, boxWidth, boxHeight };
}

void DirectionButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (inactiveThumbColour.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (getLocalBounds().reduced (2));
    }

    auto box = getChevronBox (shouldDrawButtonAsDown);
    auto chevron = makeChevron (direction);

    if (box.isEmpty())
        return;

    g.setColour (shouldDrawButtonAsHighlighted || forceHighlight ? juce::Colour (0xffffffff) : textColour);
    // The outline keeps its proportions and is centred in the box.
    g.fillPath (chevron, chevron.getTransformToScaleToFit (box, true, juce::Justification::centred));
}
