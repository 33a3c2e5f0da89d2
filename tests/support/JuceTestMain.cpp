#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

// JUCE objects (parameters, timers, components) need the message manager to exist.
int main (int argc, char** argv)
{
    // A write to a socket whose other end has closed must fail, not end the test run with no
    // word: JUCE's message queues (the test's and a loaded plug-in's own) and the X connections
    // write without MSG_NOSIGNAL, and a message posted while a queue is torn down, or an X server
    // that drops a connection, would otherwise kill the process with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
