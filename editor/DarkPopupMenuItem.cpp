/*
 * Paints one popup-menu row straight onto the graphics context: a separator line, or a background
 * fill, an optional sub-menu arrow, the item text and its shortcut. Each part is cut from the same
 * shrinking rectangle, so later parts never overlap earlier ones.
 */
#include "editor/DarkPopupMenuItem.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"

void drawDarkPopupMenuItem (juce::LookAndFeel& lookAndFeel, juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText)
{
    if (isSeparator)
    {
        // The line sits at the row's midline and is kept inside the row: a 25 px row puts the 1 px
        // line at y + 12, inset 5 px on each side.
        const int lineY = area.getY()
                          + juce::jmin (area.getHeight(), juce::roundToInt ((float) area.getHeight() * 0.5f - 0.5f));
        g.setColour (textColour);
        g.fillRect (area.getX() + 5, lineY, juce::jmax (area.getWidth() - 10, 0), 1);
        return;
    }

    auto r = area.reduced (1);

    if (isTicked)
    {
        g.setColour (nearBlackColour);
        g.fillRect (r);
    }
    else if (isHighlighted && isActive)
    {
        g.setColour (nearBlackColour.darker (0.15f));
        g.fillRect (r);
    }

    // Trims min(5, width / 20) from each side, which is 5 px for a 150 px row, then 8 px more on
    // the left before the text.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    r.removeFromLeft (8);

    const auto font = getCustomFont().withHeight (15.0f);
    g.setFont (font);
    g.setColour (textColour);

    if (hasSubMenu)
    {
        const float arrowH = 0.6f * lookAndFeel.getPopupMenuFont().getAscent();
        // The arrow's width comes off the right first, so the text and shortcut areas end to the
        // left of it.
        const auto x = static_cast<float> (r.removeFromRight (static_cast<int> (arrowH)).getX());
        const auto halfH = static_cast<float> (r.getCentreY());

        juce::Path arrow;
        arrow.startNewSubPath (x, halfH - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, halfH);
        arrow.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}
