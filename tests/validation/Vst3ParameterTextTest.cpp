#include "ValidationSupport.h"

#include <gtest/gtest.h>

using namespace validation;

// For any normalised value, the text the plug-in shows parses back to a value that shows the
// same text, so a host's text entry never drifts.
TEST (Vst3Validation, ParameterTextRoundTripsForRandomValues)
{
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);

    juce::Random random (31);

    for (auto* parameter : pluginParameters (*plugin))
    {
        const auto name = parameter->getName (1024);
        SCOPED_TRACE (name.toStdString());

        for (int i = 0; i < 200; ++i)
        {
            const auto value = i == 0 ? 0.0f : (i == 1 ? 1.0f : random.nextFloat());
            const auto text = parameter->getText (value, 1024);
            ASSERT_TRUE (text.isNotEmpty()) << "value " << value;

            const auto parsed = parameter->getValueForText (text);
            ASSERT_GE (parsed, 0.0f);
            ASSERT_LE (parsed, 1.0f);
            ASSERT_EQ (parameter->getText (parsed, 1024), text) << "value " << value;
        }
    }
}
