/*
 * Fills the component grey, then every panel near-black, and only then draws the titles, so no
 * panel's fill covers another panel's text. Each title is fitted to one line, and its box shrinks
 * to nothing on panels under 20 pixels in either size.
 */
#include "editor/pages/TitledPanels.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"

void paintTitledPanels (juce::Graphics& g, std::initializer_list<TitledPanel> panels, int titleBoxHeight)
{
    g.fillAll (boxBackgroundColour);
    g.setColour (nearBlackColour);
    for (const auto& panel : panels)
        g.fillRect (panel.area);

    g.setFont (getCustomFont().withHeight (18.0f));
    g.setColour (textColour);
    for (const auto& panel : panels)
    {
        const auto& a = panel.area;
        g.drawFittedText (panel.title, a.getX() + 10, a.getY() + 10, juce::jmax (0, a.getWidth() - 20),
                          juce::jmax (0, juce::jmin (titleBoxHeight, a.getHeight() - 20)),
                          juce::Justification::centred, 1);
    }
}
