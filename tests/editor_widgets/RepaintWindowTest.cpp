/*
 * Wraps each polling widget in Counted, which counts its paint calls, and shows it inside a
 * temporary desktop window. After a settling pump, the count must stay the same for 1200 while the
 * input holds still, and must rise within 500 once the input changes. The test needs a display and
 * skips itself without one.
 */
#include "WidgetTestSupport.h"
#include "editor/controls/VornFreezeSlider.h"
#include "editor/controls/VornGateMeter.h"
#include "editor/meters/VornGRMeter.h"
#include "editor/meters/VornLevelsMeter.h"

#include <atomic>

// The meters and lamps poll on timers and must repaint only when a polled value changed.
namespace
{
// Reuses the widget's constructors and counts every paint before painting as usual.
template <typename Base>
struct Counted : Base
{
    using Base::Base;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        Base::paint (g);
    }
    // Atomic because the count is read from the test through paintsOf.
    std::atomic<int> paints { 0 };
};

struct Case
{
    const char* name;
    std::function<std::unique_ptr<juce::Component> (std::atomic<float>& input)> make;
    // Reads the count through the concrete Counted type, because the widget is held only as a
    // Component.
    std::function<int (juce::Component&)> paints;
};

template <typename W>
int paintsOf (juce::Component& c) { return dynamic_cast<W&> (c).paints.load(); }
} // namespace

TEST (PollingWidgets, RepaintOnlyWhenTheirValueChanges)
{
    SKIP_WITHOUT_DISPLAY();

    using GR = Counted<VornGRMeter>;
    using Levels = Counted<VornLevelsMeter>;
    using Lamp = Counted<VornGateMeter>;
    using LabelledLamp = Counted<VornLabelledGateMeter>;
    using Freeze = Counted<VornFreezeSlider>;

    const Case cases[] = {
        { "gain-reduction meter",
          [] (std::atomic<float>& v) { return std::make_unique<GR> ([&v] { return v.load(); }, "LOW", -40.0f, 0.0f); },
          paintsOf<GR> },
        { "level meter",
          [] (std::atomic<float>& v)
          {
              auto level = [&v] { return v.load(); };
              // One getter serves all four constructor arguments, so every bar follows the same
              // input.
              return std::make_unique<Levels> (level, level, level, level);
          },
          paintsOf<Levels> },
        { "gate lamp", [] (std::atomic<float>& v) { return std::make_unique<Lamp> ([&v] { return (int) v.load(); }); }, paintsOf<Lamp> },
        { "labelled gate lamp",
          [] (std::atomic<float>& v)
          { return std::make_unique<LabelledLamp> ([&v] { return (int) v.load(); }, "FREEZE", 2, juce::Colours::blue); },
          paintsOf<LabelledLamp> },
        { "freeze slider", [] (std::atomic<float>& v) { return std::make_unique<Freeze> ([&v] { return (int) v.load(); }); }, paintsOf<Freeze> },
    };

    for (const auto& c : cases)
    {
        std::atomic<float> input { 0.0f };
        juce::Component window;
        window.setSize (200, 400);
        auto widget = c.make (input);
        window.addAndMakeVisible (*widget);
        widget->setBounds (10, 10, 120, 360);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        // The first paints and polls happen here and are not counted.
        widget_test::pumpMessages (200);

        // The value stays: over more than one hold period not a single repaint.
        const auto settled = c.paints (*widget);
        widget_test::pumpMessages (1200);
        EXPECT_EQ (c.paints (*widget), settled) << c.name;

        input = -1.0f;
        // The second argument caps the wait at 500.
        EXPECT_TRUE (widget_test::pumpUntil ([&] { return c.paints (*widget) > settled; }, 500)) << c.name;

        // The window is taken off the desktop before the next case builds another one.
        window.removeFromDesktop();
    }
}
