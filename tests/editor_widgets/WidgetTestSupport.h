#pragma once
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/support/MessageLoopWaits.h"
#include <functional>
#include <memory>

class TarsineR7AudioProcessor;

namespace widget_test
{
// A processor made the way a host makes it.
std::unique_ptr<TarsineR7AudioProcessor> makeProcessor();

// The home folder these tests run in (a fresh temporary folder, so the preset folder inside it
// starts empty and the user's own presets are never touched).
juce::File sandboxHome();

void pumpMessages (int milliseconds);

// Runs the message loop until the condition holds or the generous timeout passes; returns the
// condition. Tests wait this way, never for a fixed time.
bool pumpUntil (std::function<bool()> condition, int timeoutMs = message_loop::generousTimeoutMs);

// Runs the message loop until every message posted before the call has been delivered.
bool pumpUntilPostedMessagesRan();

// The component painted into an image of its own size.
juce::Image snapshotOf (juce::Component& component);

// Saves a picture of a widget for a person to look at (see TARSINE_WIDGET_SCREENSHOT_DIR).
void saveScreenshot (juce::Component& component, const juce::String& name, int scale = 2);

bool hasDisplay();

// Number of pixels in a column (or row) range that have exactly the given colour.
int countInColumn (const juce::Image& image, int x, int yStart, int yEnd, juce::Colour colour);
int countInRow (const juce::Image& image, int y, int xStart, int xEnd, juce::Colour colour);

// The colour that a translucent colour gives over an opaque one.
juce::Colour over (juce::Colour background, juce::Colour foreground);

// True when the two colours differ by at most `tolerance` in every channel.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2);

// A mouse event in a component's coordinates, for calling handlers directly.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position);

// Delivers a real press and release at a position of a component on the desktop.
void clickAt (juce::Component& component, juce::Point<int> position);
void moveMouseTo (juce::Component& component, juce::Point<int> position);
} // namespace widget_test

#define SKIP_WITHOUT_DISPLAY()                                  \
    if (! widget_test::hasDisplay())                            \
        GTEST_SKIP() << "needs a display (run under xvfb-run)"
