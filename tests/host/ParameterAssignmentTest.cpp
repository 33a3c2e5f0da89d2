#include "offline_host/HostedPlugin.h"

#include <gtest/gtest.h>

// "Name=value" assignments as the offline host applies them to the built VST3, which it knows
// only through the hosting interface.
namespace
{
struct Assignment
{
    const char* text;
    bool accepted;
    // The applied value as the host reports it, or a part of the error.
    const char* expected;
};

void PrintTo (const Assignment& a, std::ostream* os) { *os << '"' << a.text << '"'; }

class ParameterAssignment : public testing::TestWithParam<Assignment>
{
};

const Assignment assignments[] = {
    // Numbers in the parameter's own units, the ends of its range included.
    { "Drive=0", true, "Drive = 0.0" },
    { "Drive=35", true, "Drive = 35.0" },
    { "Drive=12.3", true, "Drive = 12.5" }, // snapped to the knob's step, as before
    { "LUFS Target=-23", true, "LUFS Target = -23.0" },
    { "LUFS Target=-25", true, "LUFS Target = -25.0" },
    { "LUFS Target=-10.0", true, "LUFS Target = -10.0" },
    { "Master Out=-3", true, "Master Out = -3.0" },
    { "True Peak dBFS=-2", true, "True Peak dBFS = -2.0" },
    { "Lows=+1.5", true, "Lows = 1.5" },
    { "Highs=-5e-1", true, "Highs = -0.5" },
    { "Detail=.5e2", true, "Detail = 50" },
    { "CODEC=3", true, "CODEC = 3" },
    { " lufs target = -16 ", true, "LUFS Target = -16.0" },
    // A switch by what it shows, in any case, or by its position.
    { "Tarsine Bass=On", true, "Tarsine Bass = On" },
    { "Gate to Zero=off", true, "Gate to Zero = Off" },
    { "Mono Bass=ON", true, "Mono Bass = On" },
    { "AES Loudness Mode=1", true, "AES Loudness Mode = On" },
    { "Gate to Zero=0", true, "Gate to Zero = Off" },

    // Not a number, or not all of it one.
    { "Drive=abc", false, "Drive takes a number from 0 to 35, not \"abc\"" },
    { "LUFS Target=abc", false, "LUFS Target takes a number from -25 to -10" },
    { "Drive=12abc", false, "Drive takes a number from 0 to 35" },
    { "Drive=0x10", false, "Drive takes a number from 0 to 35" },
    { "Drive=1,5", false, "Drive takes a number from 0 to 35" },
    { "LUFS Target=-23 LUFS", false, "LUFS Target takes a number from -25 to -10" },
    { "Drive=", false, "no value given for \"Drive\"" },
    { "Drive=   ", false, "no value given for \"Drive\"" },
    // Not finite.
    { "LUFS Target=nan", false, "LUFS Target takes a number from -25 to -10" },
    { "LUFS Target=inf", false, "LUFS Target takes a number from -25 to -10" },
    { "Master Out=-inf", false, "Master Out takes a number from -20 to 0" },
    { "Drive=1e400", false, "Drive takes a number from 0 to 35" },
    // Outside the range, by far or by a hair.
    { "Drive=1e9", false, "Drive takes a number from 0 to 35, not \"1e9\"" },
    { "Drive=35.0001", false, "Drive takes a number from 0 to 35" },
    { "Drive=-0.0001", false, "Drive takes a number from 0 to 35" },
    { "LUFS Target=-25.0001", false, "LUFS Target takes a number from -25 to -10" },
    { "LUFS Target=-9.9999", false, "LUFS Target takes a number from -25 to -10" },
    { "CODEC=4", false, "CODEC takes a number from 0 to 3" },
    { "CODEC=AAC", false, "CODEC takes a number from 0 to 3" },
    // A switch: neither one of its texts nor one of its positions.
    { "Tarsine Bass=maybe", false, "Tarsine Bass takes one of: Off, On (or their position, 0 to 1)" },
    { "Tarsine Bass=0.5", false, "Tarsine Bass takes one of: Off, On" },
    { "Tarsine Bass=2", false, "Tarsine Bass takes one of: Off, On" },
    { "Tarsine Bass=-1", false, "Tarsine Bass takes one of: Off, On" },
};

std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin()
{
    juce::String error;
    auto plugin = offlinehost::loadVst3Plugin (juce::File (TARSINE_VST3_PATH), 48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}
} // namespace

TEST_P (ParameterAssignment, IsAppliedOrRefusedLeavingTheParameterAlone)
{
    const auto& row = GetParam();
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    const juce::String assignment (row.text);
    const auto separator = assignment.lastIndexOfChar ('=');
    auto* parameter = offlinehost::findParameterByName (*plugin, assignment.substring (0, separator).trim());
    ASSERT_NE (parameter, nullptr);
    const auto before = parameter->getValue();

    juce::String description, error;
    const auto accepted = offlinehost::applyParameterAssignment (*plugin, assignment, description, error);
    ASSERT_EQ (accepted, row.accepted) << "description: " << description << "; error: " << error;

    if (accepted)
    {
        EXPECT_EQ (description, row.expected);
        // What the plug-in itself reads from the text, so renders with accepted values stay the same.
        const auto valueText = assignment.substring (separator + 1).trim();
        EXPECT_EQ (parameter->getValue(), juce::jlimit (0.0f, 1.0f, parameter->getValueForText (valueText)));
    }
    else
    {
        EXPECT_TRUE (error.contains (row.expected)) << error;
        EXPECT_EQ (parameter->getValue(), before);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ParameterAssignment, testing::ValuesIn (assignments));
