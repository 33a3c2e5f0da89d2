/*
 * Shows and sets the codec choice and the mono bass switch. Clicks write the parameters through
 * selectCodec and toggleMonoBass; any change to either parameter comes back through
 * parameterChanged, which refreshes the buttons at once on the message thread or sets
 * refreshPending for the 20 ms timer to drain. refreshCodecButtons reads the raw parameter values
 * each time, so the buttons show the stored state.
 */
#include "editor/pages/CodecTab.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"
#include "processor/ParameterTable.h"
#include "processor/TarsineR7AudioProcessor.h"

namespace
{
// References into the shared parameter ID table, used both for listening and for writing.
const juce::String& codecId = parameterIds[codecRow];
const juce::String& monoBassId = parameterIds[monoBassRow];
constexpr int codecRadioGroup = 1;
constexpr int refreshPollMs = 20;
} // namespace

CodecTab::CodecTab (TarsineR7AudioProcessor& p) : processor (&p)
{
    // Array order is the codec index: 0 Off, 1 AAC, 2 HE-AAC, 3 MP3.
    codecButtons = { &codecOffButton, &aacButton, &heaacButton, &mp3Button };

    for (int i = 0; i < codecButtons.size(); ++i)
    {
        auto* button = codecButtons[i];
        button->setRadioGroupId (codecRadioGroup);
        addAndMakeVisible (button);
        // Each click sends the button's own index.
        button->onClick = [this, i] { selectCodec (i); };
    }

    monoBassButton.onClick = [this] { toggleMonoBass(); };
    addAndMakeVisible (monoBassButton);

    processor->parameters.addParameterListener (codecId, this);
    processor->parameters.addParameterListener (monoBassId, this);

    // Shows the current values before any change arrives.
    refreshCodecButtons();

    setSize (1000, 685);
    addAndMakeVisible (logo);
    startTimer (refreshPollMs);
}

CodecTab::~CodecTab()
{
    processor->parameters.removeParameterListener (codecId, this);
    processor->parameters.removeParameterListener (monoBassId, this);
    stopTimer();
}

void CodecTab::selectCodec (int index)
{
    if (auto* parameter = processor->parameters.getParameter (codecId))
        parameter->setValueNotifyingHost ((float) index / 3.0f);
}

void CodecTab::toggleMonoBass()
{
    if (auto* parameter = processor->parameters.getParameter (monoBassId))
        parameter->setValueNotifyingHost (monoBassButton.getToggleState() ? 1.0f : 0.0f);
}

void CodecTab::refreshCodecButtons()
{
    // All codec buttons are cleared first so only the one matching the stored value ends up on.
    for (auto* button : codecButtons)
        button->setToggleState (false, juce::dontSendNotification);

    const auto codec = (int) processor->parameters.getRawParameterValue (codecId)->load();
    // juce::Array gives null for an index out of range, so such a value leaves every codec button
    // off.
    if (auto* button = codecButtons[codec])
        button->setToggleState (true, juce::dontSendNotification);

    monoBassButton.setToggleState (processor->parameters.getRawParameterValue (monoBassId)->load() != 0.0f,
                                   juce::dontSendNotification);
}

void CodecTab::parameterChanged (const juce::String&, float)
{
    // Component state is only touched on the message thread; other threads leave a flag for the
    // timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshCodecButtons();
    else
        refreshPending = true;
}

void CodecTab::timerCallback()
{
    // exchange clears the flag as it reads it, so one request gives one refresh.
    if (refreshPending.exchange (false))
        refreshCodecButtons();
}

void CodecTab::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto cx = juce::roundToInt (0.15f * (float) w);
    const auto cy = juce::roundToInt (0.1f * (float) h);
    // The logo strip is 15 percent of the height: at 685 that is 102 pixels.
    const auto e = juce::jmin (h, (int) (0.15f * (float) h));

    auto area = juce::Rectangle<int> (0, 0, w, h - e).reduced (5).reduced (cx, cy);
    const auto rowH = (int) (0.15 * area.getHeight());
    // A gap of one and a half rows sits above the first codec button.
    area.removeFromTop ((int) (1.5 * rowH));

    for (auto* button : codecButtons)
        button->setBounds (area.removeFromTop (rowH));

    area.removeFromTop (rowH / 2);
    monoBassButton.setBounds (area.removeFromTop (rowH));

    // The logo is inset 10 pixels inside the bottom strip.
    logo.setBounds (10, h - e + 10, juce::jmax (0, w - 20), juce::jmax (0, e - 20));
}

void CodecTab::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (boxBackgroundColour);
    g.setColour (nearBlackColour);
    // Leaves a 5-pixel frame of the background colour around the page.
    g.fillRect (5, 5, juce::jmax (0, w - 10), juce::jmax (0, h - 10));

    g.setFont (getCustomFont().withHeight (18.0f));
    g.setColour (textColour);
    g.drawFittedText (pageTitle, 15, 15, juce::jmax (0, w - 30), juce::jmax (0, juce::jmin (50, h - 30)),
                      juce::Justification::centred, 1);
}
