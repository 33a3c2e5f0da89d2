#pragma once
#include "WidgetTestSupport.h"
#include "presets/PresetManagerComponent.h"
#include "presets/PresetStaticData.h"
#include "processor/TarsineR7AudioProcessor.h"

// A preset bar of 325 × 38 in a window on the desktop, over a fresh processor's preset manager
// and an empty preset folder. Needs a display; skips without one.
class PresetBarOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        presetsDirectory.createDirectory();
        bar = std::make_unique<PresetManagerComponent> (*processor->presetManager);
        window.setSize (400, 300);
        window.addAndMakeVisible (*bar);
        bar->setBounds (20, 20, 325, 38);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        ASSERT_TRUE (widget_test::pumpUntil ([this] { return window.isShowing(); }));
        ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
    }

    void TearDown() override
    {
        bar.reset();
        window.removeFromDesktop();
        presetsDirectory.deleteRecursively();
    }

    juce::Component window;
    std::unique_ptr<TarsineR7AudioProcessor> processor = widget_test::makeProcessor();
    std::unique_ptr<PresetManagerComponent> bar;
};
