#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

// Everything the program knows about its sixteen parameters, one row per parameter, as
// parallel arrays indexed by the parameter's position. Internal linkage: every source file
// that includes this header builds its own identical copy when the module loads.

static constexpr int numParameters = 16;

// The rows by name: every file that picks a parameter out of the table, or looks one up by
// its ID, uses these names (parameterIds[lufsTargetRow]), never a number or a retyped ID.
enum ParameterRow : int
{
    driveRow,
    freezeGateThresholdRow,
    densityRow,
    detailRow,
    lowsRow,
    highsRow,
    tarsineBassRow,
    gateToZeroRow,
    lufsTargetRow,
    lufsDriveRow,
    aesLoudnessModeRow,
    sixtySecondWindowRow,
    truePeakRow,
    masterOutRow,
    codecRow,
    monoBassRow,
    numParameterRows
};

static_assert (numParameterRows == numParameters, "one name per row of the table");

static constexpr int parameterKindFloat = 0;
static constexpr int parameterKindBool = 2;

static const juce::String parameterLabels[numParameters] = {
    "DRIVE",
    "FREEZE",
    "DENSITY",
    "DETAIL",
    "LOWS",
    "HIGHS",
    "TARSINE BASS",
    "GATE TO ZERO",
    "LUFS TARGET",
    "SENSITIVITY",
    "LUFS DUAL MONO MODE",
    "LUFS MUSIC MODE",
    "TRUE PEAK dBFS",
    "MASTER OUT",
    "CODEC",
    "MONO BASS",
};

// The parameter ID is also the name the host shows.
static const juce::String parameterIds[numParameters] = {
    "Drive",
    "Freeze Gate Threshold",
    "Density",
    "Detail",
    "Lows",
    "Highs",
    "Tarsine Bass",
    "Gate to Zero",
    "LUFS Target",
    "LUFS Drive",
    "AES Loudness Mode",
    "60 second Window",
    "True Peak dBFS",
    "Master Out",
    "CODEC",
    "Mono Bass",
};

static const juce::String parameterDescriptions[numParameters] = {
    "Sets audio processing compression depth.",
    "Sets the Freeze Gate threshold.",
    "Sets the amount of processing thickness applied to program audio.",
    "Sets how deep the Tarsine AI will dig to provide spectral consistency from source to source.",
    "Sets the overall amount of Low Frequency energy.",
    "Sets the overall amount of High Frequency energy.",
    "When engaged, Bass energy is treated by Tarsine AI to provide punch and percussion detail in low frequency content.",
    "Gating behavior can be set to freeze when below threshold, or to a Gate to Zero style behavior.",
    "Allows users to define the LUFS target for intended applications.",
    "If the user wishes to have the LUFS leveler work harder , or less, this control allows for the adjustment of this trade-off.",
    "Toggles between AES / ITU mode and Dual Mono mode",
    "Toggles between 60 Sec. Integration and 30 Seconds Integration.",
    "1770 LUFS control can be set to conform to the specs of the target services.",
    "Sets the output master level.",
    "Changes the CODEC used in Tarsine's processing.",
    "Processes low-end audio information in mono",
};

// Suffix shown after a knob's value; the host sees no unit labels.
static const juce::String parameterUnits[numParameters] = {
    "dB", "dB", "%", "%", "dB", "dB", "", "", "", " LU", "", "", "dB", "dB", "", "",
};

static const int parameterTypes[numParameters] = {
    parameterKindFloat, parameterKindFloat, parameterKindFloat, parameterKindFloat,
    parameterKindFloat, parameterKindFloat, parameterKindBool,  parameterKindBool,
    parameterKindFloat, parameterKindFloat, parameterKindBool,  parameterKindBool,
    parameterKindFloat, parameterKindFloat, parameterKindFloat, parameterKindBool,
};

// Linear ranges (skew 1). The bool rows hold 0 to 1 with interval 0; their range is unused.
static const juce::NormalisableRange<float> parameterRanges[numParameters] = {
    { 0.0f, 35.0f, 0.5f, 1.0f },
    { -60.0f, 0.0f, 1.0f, 1.0f },
    { 0.0f, 100.0f, 25.0f, 1.0f },
    { 0.0f, 100.0f, 1.0f, 1.0f },
    { -6.0f, 6.0f, 0.1f, 1.0f },
    { -6.0f, 6.0f, 0.1f, 1.0f },
    { 0.0f, 1.0f, 0.0f, 1.0f },
    { 0.0f, 1.0f, 0.0f, 1.0f },
    { -25.0f, -10.0f, 0.1f, 1.0f },
    { -5.0f, 5.0f, 0.1f, 1.0f },
    { 0.0f, 1.0f, 0.0f, 1.0f },
    { 0.0f, 1.0f, 0.0f, 1.0f },
    { -3.0f, 0.0f, 0.1f, 1.0f },
    { -20.0f, 0.0f, 0.1f, 1.0f },
    { 0.0f, 3.0f, 1.0f, 1.0f },
    { 0.0f, 1.0f, 0.0f, 1.0f },
};

// For a bool row, non-zero means true.
static const float parameterDefaults[numParameters] = {
    25.0f, -55.0f, 50.0f, 33.0f, 0.0f, 0.0f, 0.0f, 1.0f,
    -16.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f,
};
