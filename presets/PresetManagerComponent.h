#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "presets/DirectionButton.h"
#include "presets/PresetManager.h"
#include "presets/PresetManagerLookAndFeel.h"

// The header's preset bar: a menu chevron and the current preset's name on the left, previous and
// next arrows on the right. Every action goes through the processor's PresetManager; the bar shows
// the name that PresetManager reports after each load or save.
class PresetManagerComponent : public juce::Component,
                               public PresetManager::Listener
{
public:
    explicit PresetManagerComponent (PresetManager& manager);
    ~PresetManagerComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    void presetChanged (const juce::String& presetName) override;
    void presetSaveFailed (const juce::File& targetFile, const juce::String& reason) override;
    void presetLoadFailed (const juce::File& file, const juce::String& reason) override;
    void presetImportFailed (const juce::File& sourceFile, const juce::String& reason) override;

    // Builds the preset menu and shows it at the bar. Ignored while a menu of the bar is open, so
    // a click on the chevron (which asks on press and again on release) opens one menu.
    void showPresetMenu();
    void showLoadPresetDialog();
    void showSavePresetDialog();

    // The preset menu as showPresetMenu shows it: factory and user sub-menus, save, load,
    // reload and open-folder entries, each carrying its action.
    juce::PopupMenu buildPresetMenu();

    // Whether a position relative to the bar lies over the chevron or the name.
    bool isInMenuArea (juce::Point<int> positionInBar) const;

    bool isMenuShown() const noexcept { return menuShown; }
    bool isHoverShown() const noexcept { return isHovered; }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    // The window that tells of the last failed load, save or import, or asks before a preset is
    // replaced, while the bar keeps it.
    juce::AlertWindow* getMessageWindow() const noexcept { return messageWindow.get(); }

    // What the save dialog does with the file it returns: saves the current state there, after
    // asking when that would replace a file that the dialog did not ask about.
    void saveToChosenFile (const juce::File& chosenFile);

    // The file that a save to the chosen file writes.
    static juce::File presetFileForChoice (const juce::File& chosenFile);

    // The preset name that a file chosen in the save dialog gives: its name without the extension.
    static juce::String presetNameForFile (const juce::File& file);

    DirectionButton& getPreviousButton() noexcept { return previousButton; }
    DirectionButton& getNextButton() noexcept { return nextButton; }
    DirectionButton& getMenuButton() noexcept { return menuButton; }
    juce::Label& getPresetNameLabel() noexcept { return presetNameLabel; }
    PresetManagerLookAndFeel& getMenuLookAndFeel() noexcept { return menuLookAndFeel; }

private:
    static void presetMenuClosed (int result, PresetManagerComponent* bar);
    juce::Rectangle<int> getInnerArea() const;
    int getMenuAreaWidth() const;
    void setHover (bool shouldShowHover);
    void showFailure (const juce::String& title, const juce::String& message);
    void askBeforeReplacing (const juce::File& target);

    struct MessageButton
    {
        juce::String text;
        std::function<void (PresetManagerComponent&)> action; // may be empty
    };

    // Shows a message in the framework's alert window, but not modally: it blocks neither the
    // editor nor the host. Each button hides it, then runs its action on the bar if the bar still
    // exists. The first button answers the return key, the last the escape key.
    void showMessage (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                      std::vector<MessageButton> buttons);

    juce::PopupMenu presetMenu; // stays empty; every shown menu is built on a copy of it
    bool menuShown = false;
    PresetManager& presetManager;
    DirectionButton previousButton, nextButton, menuButton;
    juce::Label presetNameLabel;
    PresetManagerLookAndFeel menuLookAndFeel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::AlertWindow> messageWindow;
    bool isHovered = false;
    const int border = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponent)
};
