#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// A new drawable of the embedded header logo (white shapes; shown in the header and the
// About window). Null if the document does not parse.
std::unique_ptr<juce::Drawable> createHeaderLogo();
