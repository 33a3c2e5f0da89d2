/*
 * Sets parameters from a separate thread and joins it, so the captured references stay valid while
 * it runs.
 */
#include "PluginFixture.h"
#include <thread>

void PluginFixture::setFromAnotherThread (const juce::String& id, std::initializer_list<float> plainValues)
{
    std::thread automation ([&] {
        for (auto v : plainValues)
            set (id, v);
    });
    automation.join();
}
