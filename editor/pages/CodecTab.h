#pragma once
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/controls/TarsineLogo.h"

class TarsineR7AudioProcessor;

// The codec page: one radio button per codec the engine can condition the audio for, and the
// "Mono Bass" switch. The buttons follow "CODEC" and "Mono Bass" whoever changes them.
class CodecTab : public juce::Component,
                 public juce::AudioProcessorValueTreeState::Listener,
                 private juce::Timer
{
public:
    explicit CodecTab (TarsineR7AudioProcessor& processor);
    ~CodecTab() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // Called on whichever thread changed "CODEC" or "Mono Bass".
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void selectCodec (int index);
    void toggleMonoBass();
    void refreshCodecButtons();

    juce::Button& getCodecButton (int index) { return *codecButtons[index]; }
    juce::Button& getMonoBassButton() { return monoBassButton; }
    bool isRefreshPending() const { return refreshPending.load(); }

    // Drains a refresh requested off the message thread.
    void timerCallback() override;

private:
    TarsineR7AudioProcessor* processor;
    juce::ToggleButton codecOffButton { "Off" };
    juce::ToggleButton aacButton { "AAC @ 128 KBPS (Fraunhofer) / LAME MP3 (V3.9 and higher) @ 128 KBPS" };
    juce::ToggleButton heaacButton { "HEAAC / XEAAC(32 to 96KBPS) (Faunhofer) / HD Radio" };
    juce::ToggleButton mp3Button { "MP3 128 KBPS (Fraunhofer)" };
    juce::Array<juce::Button*> codecButtons;
    juce::ToggleButton monoBassButton { "Mono Bass" };
    juce::String pageTitle { "CODEC CAMOUFLAGE" };
    TarsineLogo logo;
    std::atomic<bool> refreshPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodecTab)
};
