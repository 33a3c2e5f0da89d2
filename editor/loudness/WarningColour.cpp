/*
 * Picks a loudness colour from a value and a target; the counted form turns red only when the
 * count has reached its limit.
 */
#include "editor/loudness/WarningColour.h"
#include "editor/Palette.h"

juce::Colour warningColour (float value, float target)
{
    if (value < target - 1.0f)
        return textColour;
    if (value < target)
        return warningAmberColour;
    return overRedColour;
}

juce::Colour warningColourWithCount (float value, float target, int count, int limit)
{
    if (value < target - 1.0f)
        return textColour;
    if (value < target + 0.2f)
        return warningAmberColour;
    // Above 0.2 LU over the target, a count below the limit keeps amber: with limit 3, a count of
    // 2 stays amber and 3 turns red.
    return count >= limit ? overRedColour : warningAmberColour;
}
