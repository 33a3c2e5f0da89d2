#pragma once
#include <juce_core/juce_core.h>

#include <vector>

namespace offlinehost
{
// How each channel of a file counts in its integrated loudness. Loudness weighs a channel by
// where its loudspeaker stands, so a channel whose position is not known cannot be counted right.
struct LoudnessChannels
{
    // One libebur128 channel type for each channel, or empty for libebur128's own map (one
    // channel, or left and right).
    std::vector<int> types;

    // Why the loudness cannot be measured; empty when it can.
    juce::String refusal;
};

// The channels' positions from a WAVE_FORMAT_EXTENSIBLE channel mask (0 for none): the channels
// take the positions of the mask's set bits in order. Without a mask, one or two channels are
// mono or left and right; more have no position.
LoudnessChannels loudnessChannels (int channels, juce::uint32 channelMask);
} // namespace offlinehost
