#include "presets/PresetManagerLookAndFeel.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"

void PresetManagerLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (boxBackgroundColour);
    g.fillRect (0, 0, width, height);
}

void PresetManagerLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                  bool hasSubMenu, const juce::String& text, const juce::String&,
                                                  const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        auto middle = juce::roundToInt ((float) area.getHeight() * 0.5f - 0.5f);
        g.setColour (textColour);
        g.fillRect (area.getX() + 5, area.getY() + middle, juce::jmax (0, area.getWidth() - 10), 1);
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

    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    r.removeFromLeft (8);

    g.setColour (textColour);

    if (hasSubMenu)
    {
        auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        auto x = static_cast<float> (r.removeFromRight ((int) arrowH).getX());
        auto halfH = static_cast<float> (r.getCentreY());

        juce::Path arrow;
        arrow.startNewSubPath (x, halfH - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, halfH);
        arrow.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.setFont (getCustomFont().withHeight (15.0f));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);
}

void PresetManagerLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int,
                                                          int& idealWidth, int& idealHeight)
{
    idealWidth = itemWidth;
    idealHeight = itemHeight;
}
