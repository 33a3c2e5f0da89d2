/*
 * A preset bar: the current preset's name beside a chevron that opens the preset menu, followed by
 * previous and next arrows, all of which forward to the PresetManager. The bar listens to the
 * manager; presetChanged refreshes the label, and each failure callback opens a warning through
 * showMessage. The menu is rebuilt from the manager's factory and user lists each time it opens.
 * Its actions and the message buttons hold SafePointers, so they do nothing once the bar is gone.
 * A save goes through a file chooser; presetFileForChoice settles the extension, and
 * saveToChosenFile asks before replacing a file the dialog never named.
 */
#include "presets/PresetManagerComponent.h"
#include "presets/PresetStaticData.h"
#include "editor/CustomFont.h"
#include "editor/Palette.h"


PresetManagerComponent::PresetManagerComponent (PresetManager& manager)
    : presetManager (manager)
{
    // Each arrow steps through the list of the current kind, factory or user, passing over entries
    // that fail to load.
    previousButton.onClick = [this] { presetManager.loadPreviousPreset(); };
    nextButton.onClick = [this] { presetManager.loadNextPreset(); };
    menuButton.onClick = [this] { showPresetMenu(); };

    previousButton.direction = DirectionButton::previous;
    previousButton.repaint();
    nextButton.direction = DirectionButton::next;
    nextButton.repaint();
    menuButton.direction = DirectionButton::menu;
    menuButton.repaint();

    // The label starts with the name stored in the state; later names arrive through
    // presetChanged.
    presetNameLabel.setText (presetManager.getCurrentPreset(), juce::dontSendNotification);
    presetNameLabel.setJustificationType (juce::Justification::centredLeft);
    presetNameLabel.setFont (getCustomFont().withHeight (15.0f));
    presetNameLabel.setColour (juce::Label::textColourId, textColour);

    previousButton.setTitle ("Previous preset");
    nextButton.setTitle ("Next preset");
    menuButton.setTitle ("Expand preset menu");
    presetNameLabel.setTitle ("Current preset name label");
    setTitle ("Preset Manager Dropdown");
    presetNameLabel.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    addAndMakeVisible (presetNameLabel);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (menuButton);

    // The bar hears the pointer over all of its children, so the name and the chevron share one hover.
    addMouseListener (this, true);

    // Registered only once the children exist, and removed first in the destructor, so no manager
    // callback reaches a half-built or half-destroyed bar.
    presetManager.addListener (this);
}

PresetManagerComponent::~PresetManagerComponent()
{
    presetManager.removeListener (this);

    // An open preset menu still draws with menuLookAndFeel; close it before that goes away.
    if (menuShown)
        juce::PopupMenu::dismissAllActiveMenus();

    fileChooser.reset();
    messageWindow.reset();
}

juce::Rectangle<int> PresetManagerComponent::getInnerArea() const
{
    // The border is taken off each side and the size clamped at zero, so a bar narrower than twice
    // the border gets an empty area, not a negative one.
    return { border, border, juce::jmax (0, getWidth() - 2 * border), juce::jmax (0, getHeight() - 2 * border) };
}

int PresetManagerComponent::getMenuAreaWidth() const
{
    auto innerWidth = getInnerArea().getWidth();
    // The menu area is 70% of the inner width; an inner width of 200 gives 140, and jmin keeps the
    // result within the inner width.
    return juce::jmin (innerWidth, (int) ((float) innerWidth * 0.7f));
}

void PresetManagerComponent::resized()
{
    auto inner = getInnerArea();
    auto innerWidth = inner.getWidth();
    auto innerHeight = inner.getHeight();
    auto menuWidth = getMenuAreaWidth();
    // The chevron is at most 37 pixels wide, and narrower when the menu area itself is narrower;
    // the label takes the rest of the menu area.
    auto chevronWidth = juce::jmin (menuWidth, 37);

    menuButton.setBounds (border, border, chevronWidth, innerHeight);
    presetNameLabel.setBounds (border + chevronWidth, border, menuWidth - chevronWidth, innerHeight);

    auto x = border + menuWidth;
    auto remaining = innerWidth - menuWidth;

    // Each arrow takes 15% of the inner width but never more than is left. With an inner width of
    // 200, the menu takes 140, leaving 60, so each arrow gets 30 and nothing is left over.
    for (auto* arrow : { &previousButton, &nextButton })
    {
        auto arrowWidth = juce::jmin (remaining, (int) ((float) innerWidth * 0.15f));
        arrow->setBounds (x, border, arrowWidth, innerHeight);
        x += arrowWidth;
        remaining -= arrowWidth;
    }
}

bool PresetManagerComponent::isInMenuArea (juce::Point<int> p) const
{
    auto innerHeight = getInnerArea().getHeight();
    // This matches the chevron and label bounds from resized, so the arrows never count as the
    // menu area.
    return p.x >= border && p.x < border + getMenuAreaWidth()
        && p.y >= border && p.y < border + innerHeight;
}

void PresetManagerComponent::paint (juce::Graphics& g)
{
    auto inner = getInnerArea();
    g.setColour (boxBackgroundColour);
    g.fillRect (inner);

    if (isHovered)
    {
        g.setColour (inactiveThumbColour.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (inner.reduced (2));
    }
}

void PresetManagerComponent::setHover (bool shouldShowHover)
{
    isHovered = shouldShowHover;
    // forceHighlight makes the chevron light up together with the label, so both read as one
    // target.
    menuButton.forceHighlight = shouldShowHover;
    menuButton.repaint();
    repaint();
}

void PresetManagerComponent::mouseEnter (const juce::MouseEvent& e)
{
    // The bar also hears events from its children, so the position is turned into the bar's own
    // coordinates before the test.
    setHover (isInMenuArea (e.getEventRelativeTo (this).getPosition()));
}

void PresetManagerComponent::mouseExit (const juce::MouseEvent&)
{
    // Leaving any child clears the hover; entering the next child calls mouseEnter again, which
    // tests the position anew.
    setHover (false);
}

void PresetManagerComponent::mouseDown (const juce::MouseEvent& e)
{
    // A click on the chevron reaches both this and the button's onClick; the menuShown flag in
    // showPresetMenu stops a second menu from opening.
    if (isInMenuArea (e.getEventRelativeTo (this).getPosition()))
        showPresetMenu();
}

void PresetManagerComponent::presetChanged (const juce::String& presetName)
{
    // dontSendNotification keeps this update from reaching the label's own listeners.
    presetNameLabel.setText (presetName, juce::dontSendNotification);
}

void PresetManagerComponent::presetSaveFailed (const juce::File& targetFile, const juce::String& reason)
{
    showFailure ("Preset not saved", "\"" + targetFile.getFileName() + "\" could not be saved: " + reason + ".");
}

void PresetManagerComponent::presetImportFailed (const juce::File& sourceFile, const juce::String& reason)
{
    showFailure ("Preset not kept",
                 "\"" + sourceFile.getFileName() + "\" is loaded but could not be copied into the preset folder: "
                     + reason + ".");
}

void PresetManagerComponent::presetLoadFailed (const juce::File& file, const juce::String& reason)
{
    showFailure ("Preset not loaded", "\"" + file.getFileName() + "\" could not be loaded: " + reason + ".");
}

void PresetManagerComponent::showFailure (const juce::String& title, const juce::String& message)
{
    // With one button, that button is both first and last, so Return and Escape both close the
    // window and do nothing else.
    showMessage (title, message, juce::MessageBoxIconType::WarningIcon, { { "OK", nullptr } });
}

void PresetManagerComponent::askBeforeReplacing (const juce::File& target)
{
    // Replace saves under the name taken from the file, running after the window is hidden; Cancel
    // has no action.
    showMessage ("Replace preset?",
                 "\"" + target.getFileName() + "\" already exists. Do you want to replace it?",
                 juce::MessageBoxIconType::QuestionIcon,
                 { { "Replace", [target] (PresetManagerComponent& bar) { bar.presetManager.savePreset (presetNameForFile (target), target); } },
                   { "Cancel", nullptr } });
}

void PresetManagerComponent::showMessage (const juce::String& title, const juce::String& message,
                                          juce::MessageBoxIconType icon, std::vector<MessageButton> buttons)
{
    // The next message or the bar's end replaces this one.
    messageWindow = std::make_unique<juce::AlertWindow> (title, message, icon, this);

    // Button i gets command ID i so its action can be found later. The first button takes Return
    // and the last takes Escape.
    const auto last = (int) buttons.size() - 1;
    for (int i = 0; i <= last; ++i)
        messageWindow->addButton (buttons[(size_t) i].text, i,
                                  i == 0 ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress(),
                                  i == last ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

    // The click handlers can outlive both the window, which the next message replaces, and the bar
    // itself, so they hold SafePointers instead of raw pointers.
    juce::Component::SafePointer<juce::AlertWindow> window (messageWindow.get());
    juce::Component::SafePointer<PresetManagerComponent> safeThis (this);

    for (auto* child : messageWindow->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            // The command ID is the index passed to addButton, so it picks the matching entry in
            // buttons.
            const auto& action = buttons[(size_t) button->getCommandID()].action;

            button->onClick = [window, safeThis, action]
            {
                // The window is only hidden here; messageWindow still owns it until the next
                // message or the destructor replaces it.
                if (window != nullptr)
                    window->setVisible (false);

                // Later, not from inside the window's own button: the action may replace the window.
                if (action != nullptr)
                    juce::MessageManager::callAsync ([safeThis, action]
                    {
                        if (auto* bar = safeThis.getComponent())
                            action (*bar);
                    });
            };
        }

    // The window is shown without a modal loop; nothing waits for a result, and the button
    // handlers do the work.
    messageWindow->addToDesktop();
    messageWindow->setVisible (true);
    messageWindow->toFront (true);
}

juce::PopupMenu PresetManagerComponent::buildPresetMenu()
{
    juce::PopupMenu menu (presetMenu);
    juce::Component::SafePointer<PresetManagerComponent> safeThis (this);

    // Every action may run after the menu has closed, when the bar may already be gone.
    auto withBar = [safeThis] (std::function<void (PresetManagerComponent&)> action)
    {
        return [safeThis, action]
        {
            if (auto* bar = safeThis.getComponent())
                action (*bar);
        };
    };

    // A factory name is ticked only when the current preset is a factory one, and a user name only
    // when it is not. A name that appears in both lists is therefore never ticked twice.
    const auto current = presetManager.getCurrentPreset();
    const auto currentIsDefault = presetManager.isCurrentPresetDefault();

    juce::PopupMenu factoryPresets;
    for (const auto& name : PresetManager::getDefaultPresetNames())
        factoryPresets.addItem (name, true, currentIsDefault && name == current,
                                withBar ([name] (PresetManagerComponent& bar) { bar.presetManager.loadDefaultPreset (name); }));
    menu.addSubMenu ("Default Presets", factoryPresets, true);

    juce::PopupMenu userPresets;
    const auto userNames = PresetManager::getUserPresetNames();
    if (userNames.isEmpty())
        userPresets.addItem ("No user presets", false, false, nullptr);
    for (const auto& name : userNames)
        userPresets.addItem (name, true, ! currentIsDefault && name == current,
                             withBar ([name] (PresetManagerComponent& bar) { bar.presetManager.loadUserPreset (name); }));
    menu.addSubMenu ("User Presets", userPresets, true);

    menu.addSeparator();
    menu.addItem ("Save preset", withBar ([] (PresetManagerComponent& bar) { bar.showSavePresetDialog(); }));
    menu.addItem ("Load preset", withBar ([] (PresetManagerComponent& bar) { bar.showLoadPresetDialog(); }));
    menu.addSeparator();
    menu.addItem ("Reload current preset from disk",
                  withBar ([] (PresetManagerComponent& bar) { bar.presetManager.reloadCurrentPreset(); }));
    // This action captures nothing from the bar, so it needs no SafePointer; it reads
    // presetsDirectory when clicked.
    menu.addItem ("Open presets folder", []
    {
        // Opens only a folder that is there; the folder is never created from here.
        auto folder = presetsDirectory;
        if (folder.isDirectory())
            folder.startAsProcess();
    });

    // The menu draws with the bar's menuLookAndFeel, which is why the destructor dismisses any
    // menu still open.
    menu.setLookAndFeel (&menuLookAndFeel);
    return menu;
}

void PresetManagerComponent::showPresetMenu()
{
    // Both the chevron's onClick and mouseDown on the label can arrive here for a single click;
    // the flag lets only one menu open.
    if (menuShown)
        return;

    menuShown = true;
    // forComponent passes a null bar if the bar has been deleted before the menu closes, and
    // presetMenuClosed checks for that.
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                     juce::ModalCallbackFunction::forComponent (presetMenuClosed, this));
}

void PresetManagerComponent::presetMenuClosed (int, PresetManagerComponent* bar)
{
    if (bar == nullptr || ! bar->menuShown)
        return;

    bar->menuShown = false;
    // This closes any submenus that are still showing once the menu itself has closed.
    juce::PopupMenu::dismissAllActiveMenus();
}

void PresetManagerComponent::showLoadPresetDialog()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Choose an existing TarsineR7s preset", juce::File(),
                                                       "*" + presetFileExtension);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser)
                              {
                                  auto file = chooser.getResult();
                                  // An empty result means the user cancelled the dialog, so
                                  // nothing is loaded and no warning is shown.
                                  if (file.getFullPathName().isNotEmpty())
                                      presetManager.loadPresetFile (file);
                              });
}

void PresetManagerComponent::showSavePresetDialog()
{
    // The dialog suggests the current preset's name in the preset folder, so an unchanged name
    // overwrites that preset.
    auto initialFile = presetsDirectory.getChildFile (presetManager.getCurrentPreset());
    fileChooser = std::make_unique<juce::FileChooser> ("Enter Preset Name", initialFile,
                                                       "*" + presetFileExtension);

    // The framework's own dialog (used where no native one exists) needs canSelectFiles in save mode.
    // Every dialog asks before it returns a file that exists; see saveToChosenFile for the rest.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& chooser)
                              {
                                  auto file = chooser.getResult();
                                  if (file.getFullPathName().isNotEmpty())
                                      saveToChosenFile (file);
                              });
}

void PresetManagerComponent::saveToChosenFile (const juce::File& chosenFile)
{
    // The chosen file is first given the exact preset extension, either added or corrected to the
    // right case.
    const auto target = presetFileForChoice (chosenFile);

    // The dialog asked about the name as it was typed; with the extension added or put in lower
    // case, the name is one that the dialog never saw, and a preset of that name would be lost
    // without a word.
    if (target != chosenFile && target.existsAsFile())
        askBeforeReplacing (target);
    else
        presetManager.savePreset (presetNameForFile (target), target);
}

juce::String PresetManagerComponent::presetNameForFile (const juce::File& file)
{
    // The name is the file name up to the last dot, so "v1.2" plus the extension gives the name
    // "v1.2".
    return file.getFileNameWithoutExtension();
}

juce::File PresetManagerComponent::presetFileForChoice (const juce::File& chosenFile)
{
    // The framework's own dialog returns the name as typed. A preset file without the extension
    // would never be listed, so it gets one, as a native dialog with the preset filter would add;
    // another dot in the name ("v1.2") is part of the name. One typed in another case is saved
    // under the exact extension, so that "x.TPRST" replaces the listed "x" instead of becoming
    // a second file that the list never shows.
    if (chosenFile.getFileName().endsWithIgnoreCase (presetFileExtension))
        return withExactPresetExtension (chosenFile);

    // getSiblingFile keeps the chosen folder; "v1.2" becomes "v1.2" followed by the extension, not
    // a "v1" file with another extension.
    return chosenFile.getSiblingFile (chosenFile.getFileName() + presetFileExtension);
}
