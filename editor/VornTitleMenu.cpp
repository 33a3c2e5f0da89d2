/*
 * Draws the header's title words and a chevron behind a combo box that covers the whole component
 * and opens the About menu. The component listens to its own mouse events and its children's to
 * track hover. The destructor closes the popup and detaches the look-and-feel before the members
 * are destroyed.
 */
#include "editor/VornTitleMenu.h"

#include "editor/CustomFont.h"
#include "editor/Palette.h"

VornTitleMenu::VornTitleMenu()
    : comboBox (juce::String())
{
    rebuildItemList();
    comboBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (comboBox);

    // Hovering over the combo box, which covers the whole title, counts as hovering the title.
    addMouseListener (this, true);
}

VornTitleMenu::~VornTitleMenu()
{
    // A popup that is still open would otherwise call back into the destroyed combo box.
    comboBox.hidePopup();
    removeMouseListener (this);
    // lookAndFeel is declared after comboBox, so it is destroyed first; the combo box has to stop
    // using it here.
    comboBox.setLookAndFeel (nullptr);
}

void VornTitleMenu::rebuildItemList()
{
    comboBox.clear (juce::dontSendNotification);
    comboBox.addItem ("About", aboutItemId);
    // Id 0 clears the selection, so picking About again later still counts as a change.
    comboBox.setSelectedId (0, juce::sendNotificationAsync);
}

void VornTitleMenu::resized()
{
    comboBox.setBounds (getLocalBounds());
}

void VornTitleMenu::paint (juce::Graphics& g)
{
    static const juce::String productWord { "Tarsine" };
    static const juce::String modelWord { "R7s" };

    const int width = getWidth();
    const int height = getHeight();

    if (mouseOver)
        g.fillAll (hoverWashColour);

    const auto font = getCustomFont().withHeight (22.0f);
    g.setFont (font);
    // Each word gets its measured width, clipped to the space left, so the model word follows the
    // product word directly.
    const int w1 = getTextWidthRoundedUp (font, productWord);
    const int w2 = getTextWidthRoundedUp (font, modelWord);

    const int productWidth = juce::jmin (width, w1);
    g.setColour (juce::Colours::white);
    g.drawFittedText (productWord, 0, 0, productWidth, height, juce::Justification::centredLeft, 1);

    const int modelWidth = juce::jmin (width - productWidth, w2);
    g.setColour (accentColour);
    g.drawFittedText (modelWord, productWidth, 0, modelWidth, height, juce::Justification::centredLeft, 1);

    const int usedWidth = productWidth + modelWidth;
    // The chevron sits midway across the space left after the words: a width of 200 with 120 used
    // puts it at 160.
    const float d = static_cast<float> (usedWidth) + static_cast<float> (width - usedWidth) / 2.0f;
    const float midY = static_cast<float> (height) / 2.0f;

    juce::Path chevron;
    // This is a downward triangle, 10 pixels wide and 4 tall, whose top edge lies on the vertical
    // centre.
    chevron.addTriangle (d - 5.0f, midY, d + 5.0f, midY, d, midY + 4.0f);
    g.setColour (mouseOver ? accentColour.brighter (0.4f) : accentColour);
    g.fillPath (chevron);
}

void VornTitleMenu::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void VornTitleMenu::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    repaint();
}
