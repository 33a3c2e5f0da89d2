/*
 * Builds the loudness page's controls and meters and keeps the loudness meters on the current LUFS
 * target. Knobs and mode buttons are bound to parameters by attachments; the meters and readings
 * poll engine getters on their own. A target change arriving on any thread is stored in atomics by
 * parameterChanged, and the 20 ms timer hands it to the meters on the message thread; resized and
 * paint both take their rectangles from computeLoudnessTabLayout.
 */
#include "editor/pages/LoudnessTab.h"
#include "editor/Palette.h"
#include "editor/controls/KnobSetup.h"
#include "editor/pages/LoudnessTabLayout.h"
#include "editor/pages/PlainParameterValue.h"
#include "editor/pages/TitledPanels.h"
#include "processor/ParameterTable.h"
#include "processor/TarsineR7AudioProcessor.h"

namespace
{
const juce::String& lufsTargetId = parameterIds[lufsTargetRow];
constexpr int pendingPollMs = 20;
// The order here is the knob index: 0 LUFS target, 1 drive, 2 true peak, 3 master out, which
// resized places by index.
constexpr ParameterRow knobRows[] = { lufsTargetRow, lufsDriveRow, truePeakRow, masterOutRow };
constexpr ParameterRow aesModeRow = aesLoudnessModeRow;
constexpr ParameterRow windowRow = sixtySecondWindowRow;
} // namespace

// Index 1 puts the level panel on the loudness page.
LoudnessTab::LoudnessTab (TarsineR7AudioProcessor& p) : levels (p, 1), processor (&p)
{
    for (auto row : knobRows)
        addKnob (row);

    // Builds a getter calling a const member of the engine through a member-function pointer; the
    // engine is read each time the getter runs, not here.
    const auto engineValue = [this] (float (TarsineProcessor::*read)() const)
    { return [this, read] { return (processor->engine.*read)(); }; };

    // The three loudness meters share a -40 to 0 range; only the Integrated meter gets false as
    // its last argument.
    loudnessMeters.add (new VornLoudnessMeter (engineValue (&TarsineProcessor::getMomentaryLoudness), "Momentary", -40.0f, 0.0f, true));
    loudnessMeters.add (new VornLoudnessMeter (engineValue (&TarsineProcessor::getShortTermLoudness), "Short Term", -40.0f, 0.0f, true));
    loudnessMeters.add (new VornLoudnessMeter (engineValue (&TarsineProcessor::getIntegratedLoudness), "Integrated", -40.0f, 0.0f, false));

    // The mode buttons differ only in their text: both faces are the panel grey.
    for (auto [button, row] : { std::pair (&aesModeButton, aesModeRow), std::pair (&windowButton, windowRow) })
    {
        button->setTitle (parameterIds[row]);
        button->setDescription (parameterDescriptions[row]);
        button->faceOnColour = panelGreyColour;
        button->faceOffColour = panelGreyColour;
    }
    // The attachments keep each button in step with its parameter in both directions.
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
        processor->parameters, parameterIds[aesModeRow], aesModeButton));
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
        processor->parameters, parameterIds[windowRow], windowButton));

    resetButton.setTitle ("Reset Loudness Meters");
    resetButton.multiLine = true;
    resetButton.onClick = [this] { resetLoudnessMeters(); };

    // A -10 minimum also selects VornGRMeter's limiter scale form, with marks every 2 dB.
    grMeters.add (new VornGRMeter ([this] { return processor->engine.getGainReductionDb (GainReductionMeters::limiterMeter); },
                                   "LIM", -10.0f, 0.0f));
    grMeters.add (new VornGRMeter ([this] { return processor->engine.getGainReductionDb (GainReductionMeters::levelerMeter); },
                                   "LU G/R", -10.0f, 0.0f));
    readings.add (new VornLUFSReading (engineValue (&TarsineProcessor::getIntegratedLoudness), "INTEGRATED ", -60.0f));
    readings.add (new VornLUFSReading (engineValue (&TarsineProcessor::getShortTermLoudness), "SHORT TERM ", -60.0f));

    addAndMakeVisible (levels);
    addAndMakeVisible (logo);
    // Ctrl-click returns a knob to its parameter's default (set by the attachment).
    for (auto* knob : knobs)
    {
        // Keeps the return value the attachment already set and only changes the trigger to
        // Ctrl-click.
        knob->setDoubleClickReturnValue (true, knob->getDoubleClickReturnValue(), juce::ModifierKeys::ctrlModifier);
        addAndMakeVisible (knob);
    }
    for (auto* label : knobLabels)
        addAndMakeVisible (label);
    for (auto* meter : loudnessMeters)
        addAndMakeVisible (meter);
    addAndMakeVisible (aesModeButton);
    addAndMakeVisible (windowButton);
    addAndMakeVisible (resetButton); // on top of the Short Term meter where they overlap
    for (auto* meter : grMeters)
        addAndMakeVisible (meter);
    for (auto* reading : readings)
        addAndMakeVisible (reading);

    // The listener is added before the first read, so a change arriving in between sets the flag
    // and is applied again by the timer.
    processor->parameters.addParameterListener (lufsTargetId, this);
    lufsTarget = readPlainParameterValue (processor->parameters, lufsTargetId);
    // Applies the first target directly, without waiting for the timer.
    applyTargetToMeters();

    startTimer (pendingPollMs);
    setSize (1000, 685);
}

LoudnessTab::~LoudnessTab()
{
    // Stops the timer before the listener is removed.
    stopTimer();
    processor->parameters.removeParameterListener (lufsTargetId, this);
}

void LoudnessTab::addKnob (int row)
{
    auto* knob = knobs.add (new VornRotarySlider());
    setupKnob (*knob, parameterUnits[row]);
    // Each knob gets its attachment as it is made, so the slider reflects its parameter from the
    // start.
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
        processor->parameters, parameterIds[row], *knob));
    knob->setTitle (parameterIds[row]);
    knob->setDescription (parameterDescriptions[row]);
    auto* label = knobLabels.add (new VornLabel (parameterLabels[row]));
    // The label is stored at the same index as its knob, which resized relies on.
    label->captionColour = textColour;
}

void LoudnessTab::applyTargetToMeters()
{
    const auto target = lufsTarget.load();
    for (auto* meter : loudnessMeters)
        meter->setTarget (target);
}

void LoudnessTab::resetLoudnessMeters()
{
    // Sends an asynchronous update request to the processor, while the meters' held values are
    // cleared at once on this thread.
    processor->triggerAsyncUpdate();
    for (auto* meter : loudnessMeters)
        meter->clearHeld();
}

void LoudnessTab::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Only the LUFS target is handled; other parameters this object hears about are ignored.
    if (parameterID != lufsTargetId)
        return;
    // Value first, flag second: the timer that sees the flag also sees this value or a newer one.
    lufsTarget = newValue;
    targetChanged = true;
}

void LoudnessTab::timerCallback()
{
    // exchange clears the flag as it is read, so several changes between ticks give one update
    // with the newest target.
    if (targetChanged.exchange (false))
        applyTargetToMeters();
}

void LoudnessTab::resized()
{
    // paint computes the same layout from the same size, so panels and components line up.
    const auto layout = computeLoudnessTabLayout (getWidth(), getHeight());

    levels.setBounds (layout.levels);
    for (int i = 0; i < loudnessMeters.size(); ++i)
        loudnessMeters[i]->setBounds (layout.loudnessMeters[(size_t) i]);
    resetButton.setBounds (layout.resetButton);
    for (int i = 0; i < grMeters.size(); ++i)
        grMeters[i]->setBounds (layout.grMeters[(size_t) i]);
    for (int i = 0; i < readings.size(); ++i)
        readings[i]->setBounds (layout.readings[(size_t) i]);
    logo.setBounds (layout.logo);

    // Knob cells and the two mode buttons alternate in the control row.
    auto placeKnob = [&] (int knob, size_t box)
    {
        auto area = layout.controlBoxes[box];
        layoutKnobAndLabel (area, *knobs[knob], *knobLabels[knob]);
    };
    // Boxes 0 and 1 take the target and drive knobs, 2 and 3 the mode buttons, and 4 and 5 the
    // true peak and master out knobs.
    placeKnob (0, 0);
    placeKnob (1, 1);
    aesModeButton.setBounds (layout.controlBoxes[2]);
    windowButton.setBounds (layout.controlBoxes[3]);
    placeKnob (2, 4);
    placeKnob (3, 5);
}

void LoudnessTab::paint (juce::Graphics& g)
{
    const auto layout = computeLoudnessTabLayout (getWidth(), getHeight());
    // Frames the four panels with their titles, at the same rectangles the components were placed
    // in.
    paintTitledPanels (g,
                       { { layout.leftPanel, "LEVELS" },
                         { layout.middlePanel, "ITU-1770 LOUDNESS METERING" },
                         { layout.rightPanel, "FINAL" },
                         { layout.bottomPanel, "LOUDNESS LEVELER" } },
                       10);
}
