/*
 * Lays out the About window's content on a 310 x 100 panel. The logo is painted in the top-left
 * quarter, the version label fills the top-right quarter and the link spans the bottom half. The
 * link shows its own address as its text.
 */
#include "editor/VornAbout.h"

#include "editor/CustomFont.h"
#include "editor/HeaderLogo.h"
#include "editor/Palette.h"

const juce::String VornAbout::productPageAddress { "https://example.com/vornaudio/tarsiner7s" };

VornAbout::VornAbout()
    : hyperlink (productPageAddress, juce::URL (productPageAddress))
{
    logo = createHeaderLogo();

    label.setFont (getCustomFont().withHeight (15.0f));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setText (versionText, juce::dontSendNotification);

    hyperlink.setFont (getCustomFont().withHeight (13.0f), false, juce::Justification::centred);
    hyperlink.setColour (juce::HyperlinkButton::textColourId, accentColour);

    addAndMakeVisible (label);
    addAndMakeVisible (hyperlink);
    setSize (310, 100);
}

void VornAbout::paint (juce::Graphics& g)
{
    g.fillAll (panelGreyColour);

    // The logo is only ever shrunk to fit its 155 x 50 box, never enlarged.
    if (logo != nullptr)
        logo->drawWithin (g, juce::Rectangle<int> (0, 0, getWidth() / 2, getHeight() / 2).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void VornAbout::resized()
{
    // Halves are recomputed from the current size, so the layout follows if the window gives the
    // panel another size.
    const int halfWidth = getWidth() / 2;
    const int halfHeight = getHeight() / 2;
    label.setBounds (halfWidth, 0, getWidth() - halfWidth, halfHeight);
    hyperlink.setBounds (0, halfHeight, getWidth(), getHeight() - halfHeight);
}
