#pragma once
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// Waits of the tests that run the message loop. A test waits for the condition it needs, never
// for a fixed time: on a loaded machine window events, timers and posted messages may arrive
// late, so the timeouts are generous and only bound a wait that would otherwise never end.
namespace message_loop
{
constexpr int generousTimeoutMs = 20000;

// Runs the message loop until the condition holds or the timeout passes; true when it holds.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = generousTimeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        messageManager->runDispatchLoopUntil (5);
    }

    return true;
}

// Runs the message loop until every message posted before the call has been delivered: a marker
// posted now is delivered after them, since the queue is first in, first out.
inline bool pumpUntilPostedMessagesRan (int timeoutMs = generousTimeoutMs)
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return pumpUntil ([delivered] { return delivered->load(); }, timeoutMs);
}
} // namespace message_loop
