/*
 * Keeps a page's level panel in step with the processor's shared Input/Output flag. The toggle
 * writes the flag through the processor, and a value tree listener re-reads it when either page's
 * toggle property changes, so both panels follow each other. The meter getters and the freeze
 * slider read the processor through the stored pointer.
 */
#include "editor/meters/VornLevels.h"
#include "editor/Palette.h"
#include "processor/ParameterTable.h"
#include "processor/StateProperties.h"
#include "processor/TarsineR7AudioProcessor.h"

// The getter lambdas capture this and dereference processor when polled; processor is declared
// before meter, so it is set before they can run.
VornLevels::VornLevels (TarsineR7AudioProcessor& p, int panelIndex)
    : processor (&p),
      index (panelIndex),
      meter ([this] { return processor->getPeakLevelDb (0); },
             [this] { return processor->getPeakLevelDb (1); },
             [this] { return processor->getRmsLevelDb (0); },
             [this] { return processor->getRmsLevelDb (1); }),
      toggle ("Input", "Output", true),
      freezeSlider ([this] { return processor->engine.getGateState (0); })
{
    toggle.setTitle ("Input Output Meter Toggle");
    toggle.faceOnColour = panelGreyColour;
    toggle.multiLine = true;
    toggle.addListener (this);

    // Binds the freeze slider to the freeze gate threshold parameter.
    attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
        processor->parameters, parameterIds[freezeGateThresholdRow], freezeSlider));

    addAndMakeVisible (meter);
    addAndMakeVisible (toggle);
    addAndMakeVisible (freezeSlider);

    // Syncs once from the current flag before listening for later changes.
    showSharedLevelsChoice();
    processor->parameters.state.addListener (this);
}

VornLevels::~VornLevels()
{
    // Listeners are removed first so no callback reaches a panel being torn down.
    processor->parameters.state.removeListener (this);
    toggle.removeListener (this);
    attachments.clear();
}

void VornLevels::resized()
{
    const auto width = getWidth();
    const auto available = juce::jmax (0, getHeight() - 7);
    const auto used = juce::jmin (available, 346);

    // The meter takes 70 pixels plus half the rest: a width of 120 gives 95, and the slider to its
    // left then gets 18.
    const auto meterWidth = juce::jmin (width, (int) ((float) (width - 70) * 0.5f + 70.0f));
    meter.setBounds (width - meterWidth, 7, meterWidth, used);

    const auto sliderWidth = juce::jmin (width - meterWidth, 18);
    freezeSlider.setBounds (width - meterWidth - sliderWidth, 7, sliderWidth, used);

    // The toggle fills what remains below the meter: a height of 400 leaves 393, of which 346 go
    // to the meter and 47 to the toggle.
    toggle.setBounds (0, used + 7, width, available - used);
}

void VornLevels::showFreezeSliderFor (bool metersShowOutput)
{
    freezeSlider.setVisible (! metersShowOutput);
    // Re-runs the layout after the slider's visibility changes.
    resized();
}

void VornLevels::buttonClicked (juce::Button*)
{
    // Writing the flag writes both panels' properties, which brings the other panel along.
    processor->setLevelsPost (toggle.getToggleState());
    showSharedLevelsChoice();
}

void VornLevels::showSharedLevelsChoice()
{
    const auto on = processor->levelsPost.load();
    toggle.setToggleState (on, juce::dontSendNotification);
    showFreezeSliderFor (on);
}

void VornLevels::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A state applied on a host thread replaces the tree instead; the GUI re-syncs the panels then.
    if (tree != processor->parameters.state
        || (property != StateProperties::levelsToggleA && property != StateProperties::levelsToggleB)
        || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;

    // Re-reads the flag rather than the changed property's value, so either property yields the
    // same state.
    showSharedLevelsChoice();
}
