/*
 * Renders level meters, gain-reduction meters, a knob and its caption, freeze sliders, lamps, the
 * freeze caption, the logo, a codec button and the preset bar into PNG files. Their data sources
 * are lambdas that return fixed values. shoot places each widget on a Backdrop, saves the picture
 * through widget_test::saveScreenshot and takes the widget back, so the same widget can be shot
 * again after its state changes. Meters are brought up to date by calling timerCallback by hand
 * before each shot.
 */
#include "WidgetTestSupport.h"
#include "editor/Palette.h"
#include "editor/controls/CycleTextButton.h"
#include "editor/controls/FreezeLabel.h"
#include "editor/controls/KnobSetup.h"
#include "editor/controls/TarsineLogo.h"
#include "editor/controls/VornFreezeSlider.h"
#include "editor/controls/VornGateMeter.h"
#include "editor/controls/VornLabel.h"
#include "editor/controls/VornRotarySlider.h"
#include "editor/meters/VornGRMeter.h"
#include "editor/meters/VornLevels.h"
#include "presets/PresetManagerComponent.h"
#include "processor/TarsineR7AudioProcessor.h"

// Pictures of each widget in a few states, for a person to look at; written next to the test
// binary's build folder (screenshots/). Each also checks that painting produced something.
namespace
{
// Paints the widget on the editor's background, as the pages show it.
class Backdrop : public juce::Component
{
public:
    Backdrop (juce::Component& content, int width, int height, juce::Colour colour = nearBlackColour)
        : background (colour)
    {
        // Ten pixels of background frame the widget on every side, so a 105 x 346 meter gives a
        // 125 x 366 picture.
        setSize (width + 20, height + 20);
        addAndMakeVisible (content);
        content.setBounds (10, 10, width, height);
    }
    void paint (juce::Graphics& g) override { g.fillAll (background); }

private:
    juce::Colour background;
};

void shoot (juce::Component& widget, int width, int height, const juce::String& name)
{
    Backdrop backdrop (widget, width, height);
    widget_test::saveScreenshot (backdrop, name);
    // The widget is detached before the local backdrop is destroyed, because the caller still owns
    // it and may shoot it again.
    backdrop.removeChildComponent (&widget);
}
} // namespace

TEST (WidgetScreenshots, LevelPanelAndGainReductionMeters)
{
    auto processor = widget_test::makeProcessor();

    // The level panel reads from a processor made the way a host makes it.
    VornLevels panel (*processor, 0);
    float levels[4] = { -3.0f, -0.4f, -9.0f, -7.0f };
    // Each lambda reads levels by reference, so changing an entry and polling again shows the new
    // reading.
    VornLevelsMeter meter ([&] { return levels[0]; }, [&] { return levels[1]; }, [&] { return levels[2]; }, [&] { return levels[3]; });
    // Polling is done by hand because no message loop runs here to drive a timer.
    meter.timerCallback (VornLevelsMeter::pollTimer);
    shoot (panel, 207, 391, "level_panel_input");
    shoot (meter, 105, 346, "level_meter_signal");

    // A level above 0 for the over picture.
    levels[0] = 2.0f;
    meter.timerCallback (VornLevelsMeter::pollTimer);
    shoot (meter, 105, 346, "level_meter_over");

    VornGRMeter band ([] { return -10.0f; }, "LOW", -40.0f, 0.0f);
    VornGRMeter limiter ([] { return -2.5f; }, "LIM", -10.0f, 0.0f);
    // -41 lies below this meter's -40 bottom, for the fully deflected picture.
    VornGRMeter full ([] { return -41.0f; }, "HIGH", -40.0f, 0.0f);
    for (auto* m : { &band, &limiter, &full })
        m->timerCallback();
    shoot (band, 88, 297, "gr_meter_band_minus10");
    shoot (limiter, 122, 312, "gr_meter_limiter_minus2_5");
    shoot (full, 88, 297, "gr_meter_band_max");

    EXPECT_TRUE (juce::File (TARSINE_WIDGET_SCREENSHOT_DIR).getChildFile ("gr_meter_band_max.png").existsAsFile());
}

TEST (WidgetScreenshots, KnobsLampsAndSmallControls)
{
    auto processor = widget_test::makeProcessor();

    VornRotarySlider knob;
    setupKnob (knob, " LUFS");
    knob.setRange (-25.0, -10.0, 0.1);
    knob.setValue (-16.0);
    VornLabel caption ("LUFS TARGET");
    caption.captionColour = textColour;
    shoot (knob, 131, 106, "knob_lufs_target");
    shoot (caption, 131, 36, "knob_caption");

    // One slider's lambda returns 1 and the other's returns 0; the pictures are named frozen and
    // open.
    VornFreezeSlider frozen ([] { return 1; }), open ([] { return 0; });
    frozen.setValue (-30.0);
    open.setValue (-30.0);
    shoot (frozen, 18, 346, "freeze_slider_frozen");
    shoot (open, 18, 346, "freeze_slider_open");

    VornLabelledGateMeter freeze ([] { return 1; }, "FREEZE", VornLabelledGateMeter::lampLeft, accentColour);
    VornLabelledGateMeter pause ([] { return 1; }, "PAUSE", VornLabelledGateMeter::lampRight, pauseLampColour);
    VornGateMeter lamp ([] { return 0; });
    freeze.timerCallback();
    pause.timerCallback();
    shoot (freeze, 218, 59, "lamp_freeze_lit");
    shoot (pause, 218, 59, "lamp_pause_lit");
    shoot (lamp, 36, 36, "lamp_unlit");

    FreezeLabel label;
    shoot (label, 200, 30, "freeze_caption");

    TarsineLogo logo;
    shoot (logo, 114, 172, "logo");

    CycleTextButton codec (processor->parameters.getParameter ("CODEC"));
    codec.setItems ({ "CODEC Off", "AAC", "HEAAC", "MP3" });
    shoot (codec, 90, 47, "codec_off");
    // Two steps from the first item reach the third item, HEAAC, which matches the picture's name.
    codec.cycleToNextChoice();
    codec.cycleToNextChoice();
    shoot (codec, 90, 47, "codec_heaac");

    PresetManagerComponent bar (*processor->presetManager);
    shoot (bar, 325, 38, "preset_bar");
    // Hover is produced by calling mouseEnter directly with an event at the name label.
    bar.mouseEnter (widget_test::mouseEventAt (bar.getPresetNameLabel(), { 5.0f, 5.0f }));
    shoot (bar, 325, 38, "preset_bar_hover");

    EXPECT_TRUE (juce::File (TARSINE_WIDGET_SCREENSHOT_DIR).getChildFile ("preset_bar_hover.png").existsAsFile());
}
