/*
 * Turns a dB value into scale label text, adding a sign or alignment padding.
 */
#include "editor/meters/SignedDbText.h"

juce::String makeSignedDbText (float value)
{
    const juce::String number ((double) value);

    if (value > 0.0f)
        return "+" + number;
    if (value == 0.0f)
        return "  " + number;
    return number;
}
