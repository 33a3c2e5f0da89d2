#include <gtest/gtest.h>
#include <thread>
#include "PluginFixture.h"
#include "tests/support/WindowManagerAtoms.h"
#include "editor/TarsineR7AudioProcessorEditor.h"
#include "editor/pages/CodecTab.h"
#include "editor/pages/LoudnessTab.h"
#include "editor/pages/ProcessingTab.h"

namespace
{
bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

template <typename Page>
Page* findPage (juce::Component& root)
{
    if (auto* page = dynamic_cast<Page*> (&root))
        return page;
    for (auto* child : root.getChildren())
        if (auto* page = findPage<Page> (*child))
            return page;
    return nullptr;
}

// Programme at about -18 LUFS: a noise bed with a tone that swells every two seconds, so the
// loudness readings move and the processing has something to reduce.
class Programme
{
public:
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
        {
            const auto t = (double) n / 48000.0;
            const auto swell = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::pi * t);
            const auto tone = 0.25 * swell * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, (float) (tone + 0.05 * (random.nextDouble() * 2.0 - 1.0)));
        }
    }

private:
    juce::Random random { 7 };
    juce::int64 n = 0;
};

// Runs the processor in real time on its own thread, as a host's audio thread would.
class AudioThread
{
public:
    explicit AudioThread (TarsineR7AudioProcessor& p) : processor (p)
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (juce::int64 block = 0; running; ++block)
        {
            programme.fill (buffer);
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            const auto due = start + (double) (block + 1) * blockSize * 1000.0 / 48000.0;
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (wait * 1000.0)));
        }
    }

    static constexpr int blockSize = 512;
    TarsineR7AudioProcessor& processor;
    Programme programme;
    std::atomic<bool> running { true };
    std::thread thread;
};

void saveScreenshot (juce::Component& component, const juce::String& name)
{
    const juce::File folder (TARSINE_PAGE_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds()), out);
    std::cout << "saved " << file.getFullPathName() << std::endl;
}

TEST (EditorPagesWindow, TheEditorShowsLiveMetersOnAllThreePagesWhileProgrammeRuns)
{
    if (! hasDisplay() || ! createWindowManagerAtoms())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    PluginFixture plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* pluginEditor = dynamic_cast<TarsineR7AudioProcessorEditor*> (editor.get());
    ASSERT_NE (pluginEditor, nullptr);

    // The processing page is what the window shows; the other two wait in the tab component.
    auto* processing = findPage<ProcessingTab> (*editor);
    ASSERT_EQ (processing, &pluginEditor->gui.processingTab);
    EXPECT_TRUE (processing->isShowing());
    auto* loudness = &pluginEditor->gui.loudnessTab;
    auto* codec = &pluginEditor->gui.codecTab;

    {
        AudioThread audio (*plugin.processor);

        // The meters poll real measurements on their message-thread timers; the integrated
        // reading needs some seconds of programme first.
        const auto& multi = processing->getMultiMeter().getBar();
        message_loop::pumpUntil ([&]
        {
            return multi.momentary.load() > -60.0f && multi.momentary.load() < 0.0f && multi.integrated.load() > -60.0f
                   && loudness->getLoudnessMeter (1).getBar().value.load() > -40.0f
                   && loudness->getReading (0).getText() != "INTEGRATED   +0.0 LUFS";
        }, 60000);

        EXPECT_GT (multi.momentary.load(), -60.0f);
        EXPECT_LT (multi.momentary.load(), 0.0f);
        EXPECT_GT (multi.integrated.load(), -60.0f);
        EXPECT_GT (loudness->getLoudnessMeter (1).getBar().value.load(), -40.0f);
        EXPECT_NE (loudness->getReading (0).getText(), "INTEGRATED   +0.0 LUFS");

        saveScreenshot (*editor, "editor-processing");
        saveScreenshot (*processing, "processing-page");

        // Through the tab bar to the other two pages, with the meters still running.
        const struct
        {
            int tab;
            juce::Component* page;
            const char* name;
        } tabs[] = { { 1, loudness, "loudness" }, { 2, codec, "codec" } };
        for (const auto& t : tabs)
        {
            pluginEditor->gui.tabs->setCurrentTabIndex (t.tab);
            EXPECT_TRUE (message_loop::pumpUntil ([&] { return t.page->isShowing(); })) << t.name;
            // Whatever showing the page posted has been delivered before the screenshot.
            ASSERT_TRUE (message_loop::pumpUntilPostedMessagesRan());
            saveScreenshot (*editor, juce::String ("editor-") + t.name);
            saveScreenshot (*t.page, juce::String (t.name) + "-page");
        }
    }

    editor.reset();

    // With the editor gone its pages have left the parameters' listener lists.
    plugin.setFromAnotherThread ("LUFS Target", { -20.0f });
    plugin.setFromAnotherThread ("Gate to Zero", { 0.0f });
    plugin.setFromAnotherThread ("CODEC", { 2.0f });
}
} // namespace
