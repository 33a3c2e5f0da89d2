#include "ChannelWeights.h"

#include <ebur128.h>

#include <algorithm>

namespace offlinehost
{
namespace
{
constexpr int noPosition = -1;
constexpr juce::uint32 sidePair = 0x200 | 0x400;
// "Any layout": gives no positions, as a mask of 0 does.
constexpr juce::uint32 speakerAll = 0x80000000;

// The position of a bit of the channel mask, as libebur128 names it. Only the surrounds at the
// listener's sides (60 to 120 degrees) weigh 1.41; every other position weighs 1.0, LFE nothing.
int typeOfBit (int bit, juce::uint32 mask)
{
    // The back pair is the surround pair of a 5.1 file that has no side pair (at 110 degrees);
    // beside a side pair, as in 7.1, it is the rear pair (135 to 150 degrees).
    const bool backIsRear = (mask & sidePair) != 0;

    switch (bit)
    {
        case 0: return EBUR128_Mp030; // front left
        case 1: return EBUR128_Mm030; // front right
        case 2: return EBUR128_Mp000; // front centre
        case 3: return EBUR128_UNUSED; // LFE
        case 4: return backIsRear ? EBUR128_Mp135 : EBUR128_Mp110; // back left
        case 5: return backIsRear ? EBUR128_Mm135 : EBUR128_Mm110; // back right
        case 6: return EBUR128_MpSC; // front left of centre
        case 7: return EBUR128_MmSC; // front right of centre
        case 8: return EBUR128_Mp180; // back centre
        case 9: return EBUR128_Mp090; // side left
        case 10: return EBUR128_Mm090; // side right
        case 11: return EBUR128_Tp000; // top centre
        case 12: return EBUR128_Up030; // top front left
        case 13: return EBUR128_Up000; // top front centre
        case 14: return EBUR128_Um030; // top front right
        case 15: return EBUR128_Up135; // top back left
        case 16: return EBUR128_Up180; // top back centre
        case 17: return EBUR128_Um135; // top back right
        default: return noPosition;
    }
}

juce::String withoutPosition (int first, int last)
{
    return first == last ? "channel " + juce::String (first) + " has no position"
                         : "channels " + juce::String (first) + " to " + juce::String (last) + " have no position";
}
} // namespace

LoudnessChannels loudnessChannels (int channels, juce::uint32 channelMask)
{
    LoudnessChannels result;
    if (channels <= 0)
        return result;

    if (channelMask == 0 || channelMask == speakerAll)
    {
        if (channels > 2)
            result.refusal = withoutPosition (1, channels)
                             + (channelMask == 0 ? " (the file gives no channel mask)" : " (the channel mask gives none)");
        return result;
    }

    int bit = 0;
    for (int channel = 0; channel < channels; ++channel, ++bit)
    {
        while (bit < 32 && (channelMask & (1u << bit)) == 0)
            ++bit;

        if (bit == 32)
        {
            result.refusal = withoutPosition (channel + 1, channels) + " (the channel mask gives "
                             + juce::String (channel) + ")";
            result.types.clear();
            return result;
        }

        const auto type = typeOfBit (bit, channelMask);
        if (type == noPosition)
        {
            result.refusal = withoutPosition (channel + 1, channel + 1) + " (bit " + juce::String (bit)
                             + " of the channel mask names no speaker)";
            result.types.clear();
            return result;
        }

        result.types.push_back (type);
    }

    if (std::all_of (result.types.begin(), result.types.end(), [] (int type) { return type == EBUR128_UNUSED; }))
    {
        result.refusal = "it holds no channel but LFE, which loudness leaves out";
        result.types.clear();
    }

    return result;
}
} // namespace offlinehost
