#pragma once
#include <initializer_list>
#include <juce_graphics/juce_graphics.h>

// One of a page's dark panels and the title at its top.
struct TitledPanel
{
    juce::Rectangle<int> area;
    const char* title;
};

// Paints a page's grey background and its panels in near-black, each with its title centred on
// a box `titleBoxHeight` pixels high that starts 10 pixels inside the panel's top left. The box
// is lower than the font: the text is centred on its middle line and overflows it.
void paintTitledPanels (juce::Graphics&, std::initializer_list<TitledPanel> panels, int titleBoxHeight);
