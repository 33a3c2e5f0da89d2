/*
 * Checks the sixteen parameters against the parameter table. It covers their order, IDs, names,
 * empty labels and version hints, which ones are bool, their defaults and how they snap. Raw
 * values are in each parameter's own units, not the normalised 0–1.
 */
#include "ProcessorFixture.h"

#include "processor/ParameterLayout.h"

TEST (ParameterLayout, HasSixteenParametersInTableOrderWithVersionHintsOneToSixteen)
{
    auto p = makeProcessor();
    const auto& all = p->getParameters();
    ASSERT_EQ (all.size(), numParameters);

    for (int row = 0; row < numParameters; ++row)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[row]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), parameterIds[row]);
        // The name equals the ID even when up to 100 characters are allowed.
        EXPECT_EQ (parameter->getName (100), parameterIds[row]);
        EXPECT_EQ (parameter->getLabel(), juce::String());
        // Version hints run 1 to 16 in table order.
        EXPECT_EQ (parameter->getVersionHint(), row + 1) << parameterIds[row];

        const bool isBool = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        EXPECT_EQ (isBool, parameterTypes[row] == parameterKindBool) << parameterIds[row];
    }
}

TEST (ParameterLayout, DefaultsReadBackThroughTheParameterTree)
{
    // Defaults are listed in table order, for example Drive 25, Freeze -55, LUFS Target -16 and
    // True Peak -1.
    const float expected[numParameters] = { 25, -55, 50, 33, 0, 0, 0, 1, -16, 0, 0, 0, -1, 0, 0, 0 };
    auto p = makeProcessor();

    for (int row = 0; row < numParameters; ++row)
        EXPECT_FLOAT_EQ (rawValue (*p, row), expected[row]) << parameterIds[row];
}

TEST (ParameterLayout, FloatParametersSnapToTheirIntervalAndRange)
{
    struct Case { int row; float given; float expected; };
    const Case cases[] = {
        { 2, 77.0f, 75.0f },     // Density moves in steps of 25
        { 2, 12.0f, 0.0f },
        { 2, 88.0f, 100.0f },
        { 14, 2.4f, 2.0f },      // CODEC is a whole number
        { 8, -16.04f, -16.0f },  // LUFS Target in steps of 0.1
        { 0, 30.2f, 30.0f },     // Drive in steps of 0.5
        { 13, 5.0f, 0.0f },      // Master Out clamps to its range
    };

    auto p = makeProcessor();

    for (const auto& c : cases)
    {
        // setRawValue goes through convertTo0to1, so the range snaps: 77 moves to the nearest step
        // of 25, which is 75, and 88 moves to 100.
        setRawValue (*p, c.row, c.given);
        EXPECT_NEAR (rawValue (*p, c.row), c.expected, 1.0e-4f) << parameterIds[c.row] << " given " << c.given;
    }
}
