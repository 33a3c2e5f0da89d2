#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class TarsineR7AudioProcessor;

// Stands in for a page of the tab component until that page is built: sized like a page,
// draws nothing.
class PlaceholderPage : public juce::Component
{
public:
    explicit PlaceholderPage (TarsineR7AudioProcessor&) { setSize (1000, 685); }
};
