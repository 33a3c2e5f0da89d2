/*
 * Builds the main page's children and ties them to the processor. Knobs and the Detail button are
 * bound to parameters through attachments, while meters and lamps read the engine through lambdas
 * they call themselves. resized and paint both place everything from computeProcessingTabLayout.
 * Changes to LUFS Target and Gate to Zero reach parameterChanged on any thread and are stored in
 * atomics; a 20 ms timer then applies them on the message thread. The destructor stops the timer
 * and removes both listeners.
 */
#include "editor/pages/ProcessingTab.h"
#include "editor/Palette.h"
#include "editor/controls/KnobSetup.h"
#include "editor/pages/ProcessingTabLayout.h"
#include "editor/pages/TitledPanels.h"
#include "processor/ParameterTable.h"
#include "processor/TarsineR7AudioProcessor.h"

namespace
{
const juce::String& lufsTargetId = parameterIds[lufsTargetRow];
const juce::String& gateToZeroId = parameterIds[gateToZeroRow];
constexpr int pendingPollMs = 20;
// This order is the knob index used by getKnob and by layout.knobCells.
constexpr ParameterRow knobRows[] = { driveRow, freezeGateThresholdRow, densityRow, lufsTargetRow, truePeakRow };

struct GRMeterSetup
{
    const char* title;
    int meter;
    float minDb;
};
// This order is the grMeters index and matches the layout's LOW, MID, PRES, HIGH, LIM.
// resetBandMeters reaches only the first four, so LIM keeps its -10 dB range.
constexpr GRMeterSetup grMeterSetups[] = {
    { "LOW", GainReductionMeters::lowBandMeter, -40.0f },
    { "MID", GainReductionMeters::midBandMeter, -40.0f },
    { "PRES", GainReductionMeters::presenceBandMeter, -40.0f },
    { "HIGH", GainReductionMeters::highBandMeter, -40.0f },
    { "LIM", GainReductionMeters::limiterMeter, -10.0f },
};
} // namespace

// Members are built in declaration order, so processor is set before multiMeter. The lambdas read
// processor only when they are called.
ProcessingTab::ProcessingTab (TarsineR7AudioProcessor& p)
    : levels (p, 0),
      processor (&p),
      multiMeter (p,
                  [this] { return processor->engine.getIntegratedLoudness(); },
                  [this] { return processor->engine.getShortTermLoudness(); },
                  [this] { return processor->engine.getMomentaryLoudness(); },
                  "LUFS",
                  -60.0f),
      codecButton (p.parameters.getParameter (parameterIds[codecRow])),
      freezeLamp ([this] { return processor->engine.getGateState (0); }, "FREEZE", 2, accentColour),
      pauseLamp ([this] { return processor->engine.getPauseFlag() ? 1 : 0; }, "PAUSE", 3, pauseLampColour)
{
    addAndMakeVisible (freezeLamp);
    addAndMakeVisible (pauseLamp);

    // A change that arrives before the timer starts only sets a flag, which the first tick then
    // applies.
    processor->parameters.addParameterListener (lufsTargetId, this);
    addAndMakeVisible (multiMeter);

    codecButton.setItems ({ "CODEC Off", "AAC", "HEAAC", "MP3" });
    addAndMakeVisible (codecButton);

    for (auto row : knobRows)
        addKnob (row);

    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    detailButton.setTitle (parameterIds[detailRow]);
    detailButton.setDescription (parameterDescriptions[detailRow]);
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
        processor->parameters, parameterIds[detailRow], detailButton));

    for (const auto& setup : grMeterSetups)
    {
        const auto meter = setup.meter;
        // meter is copied into the capture so each lambda keeps its own index rather than
        // referring to the loop variable.
        grMeters.add (new VornGRMeter ([this, meter] { return processor->engine.getGainReductionDb (meter); },
                                       setup.title, setup.minDb, 0.0f));
    }

    // Ctrl-click returns a knob to its parameter's default, which the attachment has set as
    // the double-click return value; a plain double-click opens the value entry instead.
    for (auto* knob : knobs)
    {
        knob->setDoubleClickReturnValue (true, knob->getDoubleClickReturnValue(), juce::ModifierKeys::ctrlModifier);
        addAndMakeVisible (knob);
    }
    for (auto* label : knobLabels)
        addAndMakeVisible (label);
    for (auto* meter : grMeters)
        addAndMakeVisible (meter);
    addAndMakeVisible (detailButton);
    addAndMakeVisible (levels);
    addAndMakeVisible (logo);

    processor->parameters.addParameterListener (gateToZeroId, this);
    // This must follow the grMeters loop, because it indexes grMeters 0 to 3.
    resetBandMeters();

    startTimer (pendingPollMs);
    // setSize may call resized, so it comes last, once every child exists.
    setSize (1000, 685);
}

ProcessingTab::~ProcessingTab()
{
    // The timer stops first so no tick runs during teardown, and both listeners are removed so the
    // processor no longer calls into this object.
    stopTimer();
    processor->parameters.removeParameterListener (lufsTargetId, this);
    processor->parameters.removeParameterListener (gateToZeroId, this);
}

void ProcessingTab::addKnob (int row)
{
    // knobs, knobLabels and sliderAttachments grow together, so index k in each belongs to the
    // same row; resized depends on this pairing.
    auto* knob = knobs.add (new VornRotarySlider());
    knob->setTitle (parameterIds[row]);
    knob->setDescription (parameterDescriptions[row]);
    knob->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setupKnob (*knob, parameterUnits[row]);
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
        processor->parameters, parameterIds[row], *knob));
    auto* label = knobLabels.add (new VornLabel (parameterLabels[row]));
    label->captionColour = textColour;
}

void ProcessingTab::resetBandMeters()
{
    for (int i = 0; i < 4; ++i)
        grMeters[i]->setScaleRange (-40.0f, 0.0f);
}

void ProcessingTab::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == lufsTargetId)
    {
        // Value first, flag second: the timer that sees the flag also sees this value or a newer one.
        pendingTarget = newValue;
        targetPending = true;
    }
    else if (parameterID == gateToZeroId)
    {
        bandMetersResetPending = true;
    }
}

void ProcessingTab::timerCallback()
{
    // exchange reads and clears the flag in one step. A change that lands after it sets the flag
    // again and is applied on the next tick, and several changes within one tick collapse into the
    // latest value.
    if (bandMetersResetPending.exchange (false))
        resetBandMeters();
    if (targetPending.exchange (false))
        multiMeter.setTarget (pendingTarget.load());
}

void ProcessingTab::resized()
{
    // The layout is recomputed from the current size, as paint does, so the children stay inside
    // the panels that are drawn.
    const auto layout = computeProcessingTabLayout (getWidth(), getHeight());

    levels.setBounds (layout.levels);
    pauseLamp.setBounds (layout.pauseLamp);
    freezeLamp.setBounds (layout.freezeLamp);
    for (int i = 0; i < grMeters.size(); ++i)
        grMeters[i]->setBounds (layout.grMeters[(size_t) i]);
    multiMeter.setBounds (layout.multiMeter);
    logo.setBounds (layout.logo);

    for (int k = 0; k < knobs.size(); ++k)
    {
        auto cell = layout.knobCells[(size_t) k];
        layoutKnobAndLabel (cell, *knobs[k], *knobLabels[k]);
    }

    codecButton.setBounds (layout.codecButton);
    detailButton.setBounds (layout.detailButton);
}

void ProcessingTab::paint (juce::Graphics& g)
{
    const auto layout = computeProcessingTabLayout (getWidth(), getHeight());
    // The title box is 9 pixels high.
    paintTitledPanels (g,
                       { { layout.leftPanel, "LEVELS" },
                         { layout.middlePanel, "DYNAMICS METERING" },
                         { layout.rightPanel, "LOUDNESS" },
                         { layout.bottomPanel, "ADJUSTMENTS" } },
                       9);
}
