/*
 * Draws the editor's text buttons as a fixed-width box centred in the component, with one word per
 * line. The words are split once, in the constructor. paint routes through paintButton, and
 * hitTest repeats the box's horizontal placement so that clicks land only in the box's column.
 */
#include "editor/VornTextButton.h"

#include "editor/CustomFont.h"
#include "editor/Palette.h"

juce::StringArray splitIntoWords (const juce::String& text)
{
    juce::StringArray lines;
    juce::String current;

    // Each blank ends a word even when that word is empty, so "a  b" gives "a", "" and "b".
    for (auto character : text)
    {
        if (character == ' ')
        {
            lines.add (current);
            current.clear();
        }
        else
        {
            current += juce::String::charToString (character);
        }
    }

    // A trailing blank leaves current empty, so no empty last line is added.
    if (current.isNotEmpty())
        lines.add (current);

    // Only exactly three words are merged: four words stay four lines, and two stay two.
    if (lines.size() == 3)
    {
        lines.set (0, lines[0] + " " + lines[1]);
        lines.remove (1);
    }

    return lines;
}

VornTextButton::VornTextButton (const juce::String& offText, const juce::String& onText, bool shouldClickToggle)
    : juce::Button ({}),
      offWords (splitIntoWords (offText)),
      onWords (splitIntoWords (onText)),
      clickToggles (shouldClickToggle),
      faceOffColour (panelGreyColour),
      faceOnColour (accentColour),
      textOnColour (textColour),
      textOffColour (textColour)
{
    // Only a toggling button keeps a toggle state; the other kind is drawn from the press alone.
    setClickingTogglesState (clickToggles);
    setToggleable (clickToggles);
}

int VornTextButton::lineCount() const
{
    return juce::jmax (offWords.size(), onWords.size());
}

int VornTextButton::multiLineBoxHeight() const
{
    // Each line takes 15 pixels, plus 10 of padding: two lines give a 40-pixel box.
    return static_cast<int> (lineCount() * 15 + 10);
}

void VornTextButton::paint (juce::Graphics& g)
{
    paintButton (g, isOver() || isDown(), isDown());
}

void VornTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int boxLeft = (getWidth() - boxWidth) / 2;
    // A multiLine box is sized to its lines and centred vertically; otherwise it fills the
    // component's height.
    const int boxHeight = multiLine ? multiLineBoxHeight() : getHeight();
    const int boxTop = multiLine ? (getHeight() - boxHeight) / 2 : 0;
    const juce::Rectangle<int> box (boxLeft, boxTop, boxWidth, boxHeight);

    const bool showOn = clickToggles ? getToggleState() : shouldDrawButtonAsDown;

    auto face = showOn ? faceOnColour : faceOffColour;
    if (shouldDrawButtonAsHighlighted)
        face = face.brighter (0.05f);

    g.setColour (face);
    g.fillRect (box);
    g.setColour (outlineColour);
    g.drawRect (box, 1);

    // The text colour follows the toggle state even where the face follows the press.
    g.setColour (getToggleState() ? textOnColour : textOffColour);
    g.setFont (getCustomFont().withHeight (shouldDrawButtonAsDown ? 14.5f : 15.0f));

    const auto& lines = showOn ? onWords : offWords;
    const int n = lines.size();

    // With no words, only the box and its outline are drawn.
    if (n == 0)
        return;

    // Lines are at most 15 pixels high and the block of lines is centred: a 40-pixel box with two
    // lines gives 15-pixel lines starting at 5.
    const int lineHeight = juce::jmin (boxHeight / n, 15);
    const float top = static_cast<float> (boxTop) + static_cast<float> (boxHeight) / 2.0f
                      - static_cast<float> (n * lineHeight) / 2.0f;

    for (int i = 0; i < n; ++i)
        g.drawFittedText (lines[i], boxLeft, static_cast<int> (top + static_cast<float> (i * lineHeight)),
                          boxWidth, lineHeight, juce::Justification::centred, 1, 1.0f);
}

bool VornTextButton::hitTest (int x, int y)
{
    // Without multiLine the face fills the component's height, but only a 40-pixel band in its
    // middle takes clicks.
    const int boxLeft = (getWidth() - boxWidth) / 2;
    const int boxHeight = multiLine ? multiLineBoxHeight() : 40;
    const int boxTop = (getHeight() - boxHeight) / 2;

    // The right and bottom edges are exclusive, as in the painted box.
    return x >= boxLeft && x < boxLeft + boxWidth && y >= boxTop && y < boxTop + boxHeight;
}
