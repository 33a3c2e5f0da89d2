#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Hosts restore state on worker threads, some with small stacks: this runs a piece of work on a
// thread with the given stack size and waits (generously) for it to finish. A stack overflow
// inside the work kills the whole test binary, which is how such a fault shows.
inline bool runOnThreadWithStack (size_t stackBytes, std::function<void()> work)
{
    struct Worker : juce::Thread
    {
        Worker (size_t stack, std::function<void()> w) : juce::Thread ("small stack", stack), job (std::move (w)) {}
        void run() override { job(); }
        std::function<void()> job;
    };

    Worker worker (stackBytes, std::move (work));

    if (! worker.startThread())
        return false;

    return worker.waitForThreadToExit (120000);
}

// An element nested this many levels deep inside the given root, as one line of text.
inline juce::String deeplyNestedDocument (const juce::String& rootType, int levels)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" << rootType << ">";

    for (int i = 0; i < levels; ++i)
        text << "<a>";

    for (int i = 0; i < levels; ++i)
        text << "</a>";

    text << "</" << rootType << ">";
    return text.toString();
}
