/*
 * Tabs sit at the top, and each change of the current tab is forwarded to onTabChanged when one is
 * set.
 */
#include "editor/VornTabs.h"

VornTabs::VornTabs()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
}

void VornTabs::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    if (onTabChanged)
        onTabChanged (newCurrentTabIndex, newCurrentTabName);
}
