#include "ParameterValues.h"

#include <charconv>
#include <cmath>

namespace offlinehost
{
namespace
{
// A decimal number and nothing else: no hex, no infinity or NaN, nothing after it, and nothing
// beyond what a double holds.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    auto* begin = utf8.data();
    auto* end = begin + utf8.size();

    // from_chars takes a minus sign only.
    if (begin != end && *begin == '+' && (begin + 1 == end || begin[1] != '-'))
        ++begin;

    double value = 0.0;
    const auto [stop, ec] = std::from_chars (begin, end, value, std::chars_format::general);

    if (ec != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String shortest (double value)
{
    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String notText (const juce::String& text) { return ", not \"" + text + "\""; }

// The parameter shows its range through the texts at its two ends; for a numeric parameter these
// are the ends themselves in its own units.
std::optional<float> readNumber (const juce::AudioProcessorParameter& parameter, const juce::String& text,
                                 double lowest, double highest, juce::String& error)
{
    const auto value = parseNumber (text);

    if (! value || *value < lowest || *value > highest)
    {
        error = parameter.getName (1024) + " takes a number from " + shortest (lowest) + " to " + shortest (highest)
                + (parameter.getLabel().isEmpty() ? "" : " " + parameter.getLabel()) + notText (text);
        return std::nullopt;
    }

    // The plug-in reads the text itself, as it always has, so a given value sets the same state.
    return juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text));
}

std::optional<float> readChoice (const juce::AudioProcessorParameter& parameter, const juce::String& text,
                                 juce::String& error)
{
    const auto lastPosition = parameter.getNumSteps() - 1;
    juce::StringArray choices;

    for (int position = 0; position <= lastPosition; ++position)
        choices.add (parameter.getText ((float) position / (float) lastPosition, 1024));

    auto position = choices.indexOf (text, true);

    if (const auto number = parseNumber (text);
        position < 0 && number && *number >= 0.0 && *number <= lastPosition && *number == std::floor (*number))
        position = (int) *number;

    if (position < 0)
    {
        error = parameter.getName (1024) + " takes one of: " + choices.joinIntoString (", ")
                + " (or their position, 0 to " + juce::String (lastPosition) + ")" + notText (text);
        return std::nullopt;
    }

    return (float) position / (float) lastPosition;
}
} // namespace

std::optional<float> readParameterValue (const juce::AudioProcessorParameter& parameter, const juce::String& text,
                                         juce::String& error)
{
    const auto atLowest = parseNumber (parameter.getText (0.0f, 1024));
    const auto atHighest = parseNumber (parameter.getText (1.0f, 1024));

    if (atLowest && atHighest)
        return readNumber (parameter, text, juce::jmin (*atLowest, *atHighest), juce::jmax (*atLowest, *atHighest),
                           error);

    if (parameter.isDiscrete() && parameter.getNumSteps() >= 2)
        return readChoice (parameter, text, error);

    error = parameter.getName (1024) + " cannot be set here: it shows no numbers for its range, and no choices";
    return std::nullopt;
}
} // namespace offlinehost
