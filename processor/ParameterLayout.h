#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

// The sixteen host parameters in table order, with version hints 1 to 16.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
