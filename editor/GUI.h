#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/AboutAlertWindow.h"
#include "editor/VornAbout.h"
#include "editor/VornLookAndFeel.h"
#include "editor/VornTabs.h"
#include "editor/VornTextButton.h"
#include "editor/VornTitleMenu.h"
#include "editor/pages/CodecTab.h"
#include "editor/pages/LoudnessTab.h"
#include "editor/pages/ProcessingTab.h"
#include "presets/PresetManagerComponent.h"

class TarsineR7AudioProcessor;

// The whole interface at its fixed logical size: the header row (title menu, preset bar, header
// logo, bypass button), the tab component with its three pages, the version text and the bypass
// veil. It keeps the bypass flag, the level meters' input/output choice and the selected tab in
// step with the plug-in state.
class GUI : public juce::Component,
            public juce::ComboBox::Listener,
            public juce::ValueTree::Listener,
            private juce::AsyncUpdater
{
public:
    static constexpr int logicalWidth = 1000;
    static constexpr int pageHeight = 685;
    // The pages' height plus the nominal tab-bar depth; the window's aspect ratio follows from it.
    static constexpr int logicalHeight = 25 + pageHeight;

    explicit GUI (TarsineR7AudioProcessor&);
    ~GUI() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    void comboBoxChanged (juce::ComboBox*) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    // Ctrl with "1" or "2" held selects the first or second page; true when the key is consumed.
    bool selectTabFromShortcut (bool ctrlDown, bool oneIsDown, bool twoIsDown);

    // The rectangle that the pages fill and the bypass veil covers, in the GUI's own coordinates.
    juce::Rectangle<int> getPageArea() const;

    void showAboutWindow();

private:
    void setupTabs();
    void makeVersionText();
    void syncLevelsPost();
    void syncSelectedTab();
    void onBypassClicked();
    void storeSelectedTab (int index, const juce::String& name);
    void aboutWindowClosed (int result, int windowSerial);
    void resyncWithState();
    void handleAsyncUpdate() override;

    int headerRowHeight() const;

    TarsineR7AudioProcessor* processor;

public:
    std::unique_ptr<VornTabs> tabs;

private:
    std::unique_ptr<juce::Drawable> headerLogo;

public:
    PresetManagerComponent presetBar;
    ProcessingTab processingTab;
    LoudnessTab loudnessTab;
    CodecTab codecTab;
    VornTextButton bypassButton { "Engaged", "Bypassed", true };
    VornTitleMenu titleMenu;
    juce::String versionText;

private:
    juce::Value selectedTabValue;

public:
    std::unique_ptr<AboutAlertWindow> aboutWindow;
    VornAbout about;

private:
    int aboutWindowSerial = 0; // tells the current About window's close callback from a replaced one's

    VornLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI)
};
