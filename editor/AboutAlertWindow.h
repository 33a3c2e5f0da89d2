#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The About window. It adds nothing to an alert window: its type alone tells the
// look-and-feel to draw the two-coloured product title instead of the plain title.
class AboutAlertWindow : public juce::AlertWindow,
                         public juce::DeletedAtShutdown
{
public:
    using juce::AlertWindow::AlertWindow;
};
