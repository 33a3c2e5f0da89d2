/*
 * Loads the logo once from embedded SVG data; if loading fails, paint draws nothing.
 */
#include "editor/controls/TarsineLogo.h"
#include "BinaryData.h"

TarsineLogo::TarsineLogo()
    : drawable (juce::Drawable::createFromImageData (BinaryData::TarsineLogo_svg, BinaryData::TarsineLogo_svgSize))
{
}

void TarsineLogo::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
