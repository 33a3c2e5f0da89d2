#include "tests/support/MessageLoopWaits.h"
#include "ValidationSupport.h"
#include "offline_host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <thread>

using namespace validation;

namespace
{
// A host installs its own X error handler, or Xlib ends the process on the first protocol error
// (a window-manager property that a bare virtual display lacks is enough). JUCE installs one only
// in standalone applications, and neither this test nor the plug-in is one. Xlib must also be made
// thread-safe before its first use, because the plug-in's framework copy talks to the display too.
int ignoreXError (void*, void*) { return 0; }

const bool xPreparedForAHost = [] {
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return false;

    using InitThreads = int (*)();
    using SetErrorHandler = void* (*) (int (*) (void*, void*));
    if (auto initThreads = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads")))
        initThreads();
    if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
        setErrorHandler (ignoreXError);
    return true;
}();
} // namespace

// The editor is opened on a desktop window and closed again three times while an audio thread
// processes and another thread keeps changing parameters, as happens when a user opens the
// plug-in's window during playback with automation running.
TEST (Vst3Validation, EditorOpensAndClosesWhileProcessingAndParametersChangeFromAnotherThread)
{
    if (! xPreparedForAHost || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    constexpr int blockSize = 256;
    auto plugin = loadBuiltVst3 (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };

    std::thread audio ([&] {
        juce::Random random (61);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            fillWithNoise (block, random);
            plugin->processBlock (block, midi);
            nonFinite += scanSamples (block).nonFinite;
        }
    });

    std::thread automation ([&] {
        juce::Random random (67);
        const auto parameters = pluginParameters (*plugin);
        while (! stop.load())
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        editor->setVisible (true);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        // Shown, and the automation's changes handed to the message thread so far have arrived.
        EXPECT_TRUE (message_loop::pumpUntil ([&] { return editor->isShowing(); }));
        message_loop::pumpUntilPostedMessagesRan();

        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

        editor.reset();
        message_loop::pumpUntilPostedMessagesRan();
    }

    stop = true;
    automation.join();
    audio.join();
    plugin->releaseResources();

    EXPECT_EQ (nonFinite.load(), 0);
}
