#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

// JUCE objects (parameters, timers, components) need the message manager to exist.
int main (int argc, char** argv)
{
    // A write to a socket whose other end has gone must fail, not end the run without a word:
    // JUCE's message queues (the test's and a loaded plug-in's own) and its X connections write
    // to sockets without MSG_NOSIGNAL, so a post that meets a queue being torn down, or an X
    // server that drops a connection, would otherwise kill the test with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
