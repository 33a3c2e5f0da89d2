/*
 * Builds the main interface and keeps it in step with the processor's state tree. The constructor
 * sets up the tabs, the logo and the header controls, and pulls the bypass flag and the levels
 * choice from the processor. Only then does it listen to the tree and take its logical size. When
 * the tree is replaced, resyncWithState reapplies the tab, the levels choice and the bypass flag,
 * either at once on the message thread or through an async update from any other thread. The About
 * window is owned here and rebuilt on each request around the same content component.
 */
#include "editor/GUI.h"

#include "editor/CustomFont.h"
#include "editor/HeaderLogo.h"
#include "editor/Palette.h"
#include "processor/StateProperties.h"
#include "processor/TarsineR7AudioProcessor.h"

namespace
{
// This text is never drawn: only its width in the 22 px font is used, and it becomes the header
// logo's width.
const juce::String modelText { "R7s" };
}

GUI::GUI (TarsineR7AudioProcessor& p)
    : processor (&p),
      presetBar (*p.presetManager),
      processingTab (p),
      loudnessTab (p),
      codecTab (p)
{
    setupTabs();
    headerLogo = createHeaderLogo();

    bypassButton.setTitle ("Bypass");
    bypassButton.setDescription ("Bypasses TarsineR7 algorithm");
    bypassButton.faceOffColour = accentColour;
    bypassButton.faceOnColour = boxBackgroundColour;
    bypassButton.textOnColour = textColour;
    bypassButton.textOffColour = nearBlackColour;
    bypassButton.onClick = [this] { onBypassClicked(); };
    // Set without notification, so that opening the editor does not call onClick and write the
    // bypass flag back to the processor.
    bypassButton.setToggleState (processor->bypassed.load(), juce::dontSendNotification);

    titleMenu.comboBox.addListener (this);

    addAndMakeVisible (presetBar);
    addAndMakeVisible (bypassButton);
    addAndMakeVisible (titleMenu);

    makeVersionText();
    // Pushes the stored levels choice to the processor and to both pages before any state callback
    // can arrive.
    syncLevelsPost();

    processor->parameters.state.addListener (this);
    setSize (logicalWidth, logicalHeight);
}

GUI::~GUI()
{
    // Drops any queued resync first, because it would otherwise run on a destroyed GUI.
    cancelPendingUpdate();
    processor->parameters.state.removeListener (this);
    titleMenu.comboBox.removeListener (this);

    // The About content is a member of this GUI, so it is taken out of the window before the
    // window is deleted.
    if (aboutWindow != nullptr)
    {
        aboutWindow->setLookAndFeel (nullptr);
        aboutWindow->removeCustomComponent (0);
        aboutWindow.reset();
    }

    // The look-and-feel member is destroyed before tabs, so tabs must stop referring to it first.
    tabs->setLookAndFeel (nullptr);
}

//==============================================================================
void GUI::setupTabs()
{
    tabs = std::make_unique<VornTabs>();

    tabs->addTab ("PROCESSING", outlineColour, &processingTab, false);
    tabs->addTab ("LOUDNESS", outlineColour, &loudnessTab, false);
    tabs->addTab ("CODEC", outlineColour, &codecTab, false);

    tabs->setOutline (0);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, boxBackgroundColour);
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    tabs->getTabbedButtonBar().setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colours::transparentBlack);

    for (int i = 0; i < tabs->getNumTabs(); ++i)
        tabs->setTabBackgroundColour (i, nearBlackColour);

    // This is only a starting depth: resized replaces it with the gap between the header row and
    // the page area.
    tabs->setTabBarDepth (25);
    tabs->setLookAndFeel (&lookAndFeel);

    // Bound to the state property, so assigning to selectedTabValue writes the state; a missing
    // property reads as tab 0.
    selectedTabValue.referTo (processor->parameters.state.getPropertyAsValue (StateProperties::selectedTab, nullptr));
    tabs->getTabbedButtonBar().setCurrentTabIndex (static_cast<int> (selectedTabValue.getValue()), false);

    // Set only now, so that restoring the selection does not write the state.
    tabs->onTabChanged = [this] (int index, const juce::String& name) { storeSelectedTab (index, name); };

    // One title per tab, in the order the tabs were added. The loop below reads an entry for every
    // tab, so each added tab needs one here.
    static const char* const tabTitles[] = { "Processing Tab", "Loudness Tab", "Codec Tab" };

    for (int i = 0; i < tabs->getNumTabs(); ++i)
    {
        auto* button = tabs->getTabbedButtonBar().getTabButton (i);
        button->setTitle (tabTitles[i]);
        button->setWantsKeyboardFocus (true);
    }

    tabs->setWantsKeyboardFocus (true);
    addAndMakeVisible (*tabs);
}

//==============================================================================
int GUI::headerRowHeight() const
{
    // At the logical height of 710 this is min(692, 48) - 10 = 38 px.
    return juce::jmin (getHeight() - 18, 48) - 10;
}

juce::Rectangle<int> GUI::getPageArea() const
{
    const int headerDepth = juce::jmin (getHeight() - 18, 48);
    // At 1000 x 710 the header depth is 48, so the pages get x 5, y 66, width 990 and height 710 -
    // 18 - 48 - 36 = 608.
    return { 5, headerDepth + 18, getWidth() - 10, juce::jmax (0, getHeight() - 18 - headerDepth - 36) };
}

void GUI::resized()
{
    // The title goes at the left; bypass, the logo gap and the preset bar are placed from the
    // right. At width 1000: the title gets 185 px at x 17, bypass spans x 888 to 983, the gap is
    // 79 px, and the preset bar spans x 484 to 809. Each piece shrinks to whatever width remains,
    // down to zero.
    const int usableWidth = getWidth() - 34;
    const int rowHeight = headerRowHeight();

    const int titleWidth = juce::jmin (usableWidth, 185);
    titleMenu.setBounds (17, 5, titleWidth, rowHeight);
    int remaining = juce::jmax (0, usableWidth - titleWidth);

    const int bypassWidth = juce::jmin (remaining, 95);
    bypassButton.setBounds (17 + titleWidth + remaining - bypassWidth, 7, bypassWidth, rowHeight);
    remaining -= bypassWidth;

    remaining -= juce::jmin (remaining, 79); // the header logo's gap

    const int presetWidth = juce::jmin (remaining, 325);
    presetBar.setBounds (17 + titleWidth + remaining - presetWidth, 7, presetWidth, rowHeight);

    // The tab bar fills the band between the header row and the page area, so the pages keep
    // their rectangle and the tabs stay clear of the header controls.
    const auto pageArea = getPageArea();
    // At the logical size the header row ends at y 45 and the pages start at y 66, so the tab bar
    // is 21 px deep.
    const int headerBottom = 7 + rowHeight;
    tabs->setTabBarDepth (juce::jmax (0, pageArea.getY() - headerBottom));
    tabs->setBounds (pageArea.withTop (headerBottom));
}

void GUI::paint (juce::Graphics& g)
{
    g.fillAll (panelGreyColour);

    const int modelWidth = getTextWidthRoundedUp (getCustomFont().withHeight (22.0f), modelText);

    const auto versionFont = getCustomFont().withHeight (18.0f);
    g.setFont (versionFont);
    g.setColour (textColour);
    g.drawText (versionText, 30, getHeight() - 30, getTextWidthRoundedUp (versionFont, versionText), 30,
                juce::Justification::centredLeft, true);

    if (headerLogo != nullptr)
    {
        const int usableWidth = getWidth() - 34;
        // The logo's box is as wide as the model text, at most a, with its right edge at a + 17.
        // At width 1000 that edge is x 868, 20 px left of the bypass button.
        const int a = usableWidth - juce::jmin (usableWidth, 115);
        const int logoWidth = juce::jmin (a, modelWidth);
        const juce::Rectangle<int> logoArea (a - logoWidth + 17, 7, logoWidth, headerRowHeight());
        headerLogo->drawWithin (g, logoArea.toFloat(),
                                juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                                1.0f);
    }
}

void GUI::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children, so the whole page area is dimmed while bypassed, but not the
    // header.
    if (bypassButton.getToggleState())
    {
        g.setColour (bypassVeilColour);
        g.fillRect (getPageArea());
    }
}

//==============================================================================
void GUI::onBypassClicked()
{
    processor->setBypass (bypassButton.getToggleState());
    repaint();
}

void GUI::makeVersionText()
{
    versionText = "Version " + StateProperties::programVersion + " x64";
    repaint();
}

void GUI::syncLevelsPost()
{
    // The processing page's stored choice decides; older states may hold a different one for the
    // loudness page, which the flag now overwrites.
    processor->setLevelsPost ((bool) processor->parameters.state.getProperty (StateProperties::levelsToggleA, false));
    // Both pages only display the shared flag, so each is refreshed after the flag is set.
    processingTab.getLevels().showSharedLevelsChoice();
    loudnessTab.getLevels().showSharedLevelsChoice();
}

void GUI::syncSelectedTab()
{
    if (tabs == nullptr)
        return;

    // Re-bound each time, because after the tree is replaced the old binding would still point
    // into the previous tree.
    selectedTabValue.referTo (processor->parameters.state.getPropertyAsValue (StateProperties::selectedTab, nullptr));
    tabs->getTabbedButtonBar().setCurrentTabIndex (static_cast<int> (selectedTabValue.getValue()), false);
}

void GUI::storeSelectedTab (int, const juce::String&)
{
    // The arguments are ignored; the index is read from the tab component itself.
    if (tabs != nullptr)
        selectedTabValue = tabs->getCurrentTabIndex();
}

bool GUI::selectTabFromShortcut (bool ctrlDown, bool oneIsDown, bool twoIsDown)
{
    if (! ctrlDown || tabs == nullptr)
        return false;

    if (oneIsDown)
        tabs->getTabbedButtonBar().setCurrentTabIndex (0, false);
    else if (twoIsDown)
        tabs->getTabbedButtonBar().setCurrentTabIndex (1, false);
    else
        return false;

    return true;
}

//==============================================================================
void GUI::comboBoxChanged (juce::ComboBox* comboBox)
{
    // Read before the list is rebuilt, so the item that fired this callback is the one acted on.
    const int selectedId = comboBox->getSelectedId();
    titleMenu.rebuildItemList();

    if (selectedId == VornTitleMenu::aboutItemId)
        showAboutWindow();
}

void GUI::showAboutWindow()
{
    if (aboutWindow != nullptr)
    {
        aboutWindow->removeCustomComponent (0);
        aboutWindow.reset();
    }

    aboutWindow = std::make_unique<AboutAlertWindow> ("TarsineR9s by Vorn Audio", juce::String(),
                                                      juce::MessageBoxIconType::NoIcon, this);
    aboutWindow->setColour (juce::AlertWindow::backgroundColourId, panelGreyColour);
    aboutWindow->setColour (juce::AlertWindow::outlineColourId, accentColour);
    aboutWindow->setColour (juce::AlertWindow::textColourId, juce::Colours::white);

    about.versionText = versionText;
    about.label.setText (versionText, juce::dontSendNotification);

    aboutWindow->setLookAndFeel (&lookAndFeel);
    aboutWindow->addCustomComponent (&about);
    // Escape presses the same button, so both ways of closing give result 0.
    aboutWindow->addButton ("Ok", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback can arrive after this GUI is gone (its window deleted while modal), and a
    // replaced window's callback arrives after its successor is shown: it must reach neither.
    const int windowSerial = ++aboutWindowSerial;
    juce::Component::SafePointer<GUI> safeThis (this);

    // The window is not deleted on dismissal: aboutWindow owns it and frees it on the next request
    // or in the destructor.
    aboutWindow->enterModalState (true,
                                  juce::ModalCallbackFunction::create ([safeThis, windowSerial] (int result)
                                  {
                                      if (safeThis != nullptr)
                                          safeThis->aboutWindowClosed (result, windowSerial);
                                  }),
                                  false);
}

void GUI::aboutWindowClosed (int result, int windowSerial)
{
    if (aboutWindow == nullptr || windowSerial != aboutWindowSerial)
        return;

    aboutWindow->exitModalState (result);
    aboutWindow->setVisible (false);
}

//==============================================================================
void GUI::valueTreeRedirected (juce::ValueTree&)
{
    // A host may apply a state block on a thread of its own; components change only on the
    // message thread.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // Already on the message thread, so any queued update is dropped and the resync runs now.
        cancelPendingUpdate();
        resyncWithState();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void GUI::handleAsyncUpdate()
{
    resyncWithState();
}

void GUI::resyncWithState()
{
    // The tab, the levels choice and the bypass flag are each read from the new state; the repaint
    // brings the veil in line.
    syncSelectedTab();
    syncLevelsPost();
    bypassButton.setToggleState (processor->bypassed.load(), juce::dontSendNotification);
    repaint();
}
