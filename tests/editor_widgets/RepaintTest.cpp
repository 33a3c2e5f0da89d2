#include "WidgetTestSupport.h"
#include "editor/controls/VornFreezeSlider.h"
#include "editor/controls/VornGateMeter.h"
#include "editor/meters/VornGRMeter.h"
#include "editor/meters/VornLevelsMeter.h"
#include "tests/support/RepaintRecorder.h"

#include <atomic>

// The meters and lamps poll on timers and must ask for a repaint only when a polled value
// changed.
namespace
{
struct Case
{
    const char* name;
    std::function<std::unique_ptr<juce::Component> (std::atomic<float>& input)> make;
};
} // namespace

TEST (PollingWidgets, AskForARepaintOnlyWhenTheirValueChanges)
{
    const Case cases[] = {
        { "gain-reduction meter",
          [] (std::atomic<float>& v) { return std::make_unique<VornGRMeter> ([&v] { return v.load(); }, "LOW", -40.0f, 0.0f); } },
        { "level meter",
          [] (std::atomic<float>& v)
          {
              auto level = [&v] { return v.load(); };
              return std::make_unique<VornLevelsMeter> (level, level, level, level);
          } },
        { "gate lamp", [] (std::atomic<float>& v) { return std::make_unique<VornGateMeter> ([&v] { return (int) v.load(); }); } },
        { "labelled gate lamp",
          [] (std::atomic<float>& v)
          { return std::make_unique<VornLabelledGateMeter> ([&v] { return (int) v.load(); }, "FREEZE", 2, juce::Colours::blue); } },
        { "freeze slider", [] (std::atomic<float>& v) { return std::make_unique<VornFreezeSlider> ([&v] { return (int) v.load(); }); } },
    };

    for (const auto& c : cases)
    {
        std::atomic<float> input { 0.0f };
        auto widget = c.make (input);
        widget->setBounds (0, 0, 120, 360);
        widget->setVisible (true);
        auto& recorder = RepaintRecorder::attachTo (*widget);

        // The first poll finds a value other than the one shown at construction and repaints;
        // however late a loaded machine delivers it, the widget shows the input after it.
        input = -1.0f;
        ASSERT_TRUE (widget_test::pumpUntil ([&] { return recorder.count > 0; })) << c.name;
        recorder.count = 0;

        // The value stays: over more than one hold period not a single request. This span
        // observes an absence, so it has no condition to wait for; a slower machine only
        // delivers fewer polls in it, never a repaint.
        widget_test::pumpMessages (1200);
        EXPECT_EQ (recorder.count, 0) << c.name;

        input = 0.0f;
        EXPECT_TRUE (widget_test::pumpUntil ([&] { return recorder.count > 0; })) << c.name;

        widget->setCachedComponentImage (nullptr);
    }
}
