/*
 * A text button bound to a ranged parameter. A click advances the shown choice and writes it to
 * the parameter, and parameter changes come back through the listener to update the text. A change
 * from another thread is parked in an atomic and shown by the async updater; on the message thread
 * it applies at once. setItems has to supply the choice names before any text appears.
 */
#include "editor/controls/CycleTextButton.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"

CycleTextButton::CycleTextButton (juce::RangedAudioParameter* p)
    : juce::TextButton (juce::String()),
      faceOffColour (panelGreyColour),
      faceOnColour (accentColour),
      textOnColour (textColour),
      textOffColour (textColour),
      parameter (p)
{
    onClick = [this] { cycleToNextChoice(); };

    if (parameter != nullptr)
        parameter->addListener (this);
}

CycleTextButton::~CycleTextButton()
{
    if (parameter != nullptr)
        parameter->removeListener (this);

    // Once the listener is removed no new update can be triggered, so cancelling here stops an
    // already queued one from running on a destroyed object.
    cancelPendingUpdate();
}

int CycleTextButton::choiceForNormalisedValue (float normalisedValue) const
{
    // The parameter snaps what it is given to its interval, so the shown choice is taken from the
    // snapped value: a host value of 0.6 selects the third of four choices, as the parameter does.
    if (parameter != nullptr)
        return (int) parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue));

    // Without a parameter, the value is scaled by the last index and truncated.
    return (int) ((float) (items.size() - 1) * normalisedValue);
}

void CycleTextButton::showChoice (int newIndex)
{
    index = newIndex;
    setButtonText (items[index]);
}

void CycleTextButton::setItems (const juce::StringArray& choices)
{
    items = choices;
    // The starting choice comes from the parameter's current value, not from the first item.
    index = parameter != nullptr ? choiceForNormalisedValue (parameter->getValue()) : 0;

    if (! items.isEmpty())
        setButtonText (items[index]);
}

void CycleTextButton::cycleToNextChoice()
{
    const auto n = items.size();
    if (n == 0)
        return;

    // The index wraps round: with four choices, the fourth click goes back to index 0.
    showChoice ((index + 1) % n);

    // Choices map evenly onto 0..1, so index 2 of four sends 2/3; with a single choice nothing is
    // sent and the division by zero never happens.
    if (parameter != nullptr && n > 1)
        parameter->setValueNotifyingHost ((float) index / (float) (n - 1));
}

void CycleTextButton::parameterValueChanged (int, float newValue)
{
    pendingIndex = choiceForNormalisedValue (newValue);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // pendingIndex already holds the new value, so a queued update would only repeat it; the
        // queued one is cancelled and the change is shown now.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void CycleTextButton::handleAsyncUpdate()
{
    showChoice (pendingIndex.load());
}

void CycleTextButton::paint (juce::Graphics& g)
{
    // Any choice past the first is drawn with the pressed face, whatever the mouse is doing.
    paintButton (g, getState() != juce::Button::buttonNormal, getState() == juce::Button::buttonDown || index > 0);
}

void CycleTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds();

    auto face = shouldDrawButtonAsDown ? faceOnColour : faceOffColour;
    if (shouldDrawButtonAsHighlighted)
        face = face.brighter (0.05f);

    g.setColour (face);
    g.fillRect (bounds);

    g.setColour (outlineColour);
    g.drawRect (bounds.toFloat(), 1.0f);

    g.setColour (getToggleState() ? textOnColour : textOffColour);
    g.setFont (getCustomFont().withHeight (shouldDrawButtonAsDown ? 14.5f : 15.0f));
    g.drawFittedText (items[index], bounds, juce::Justification::centred, 1, 1.0f);
}
