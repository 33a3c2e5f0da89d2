#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The tab component of the editor's pages (tabs at the top). It reports every change of its
// current tab, with or without a change message, through onTabChanged.
class VornTabs : public juce::TabbedComponent
{
public:
    VornTabs();

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    std::function<void (int, const juce::String&)> onTabChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornTabs)
};
