#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE objects (parameters, timers, components) need the message manager to exist.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
