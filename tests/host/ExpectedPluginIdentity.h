#pragma once
#include <array>

// What a host must see of the built plug-in, written out independently of the plug-in's own tables.
namespace expected
{
inline constexpr const char* pluginName = "TarsineR7s";
inline constexpr int latencySamples = 108;

inline constexpr std::array<const char*, 16> parameterNames {
    "Drive",      "Freeze Gate Threshold", "Density",          "Detail",
    "Lows",       "Highs",                 "Tarsine Bass",     "Gate to Zero",
    "LUFS Target", "LUFS Drive",           "AES Loudness Mode", "60 second Window",
    "True Peak dBFS", "Master Out",        "CODEC",            "Mono Bass",
};

// Positions of the on/off parameters in the table.
inline constexpr std::array<int, 5> booleanParameterIndices { 6, 7, 10, 11, 15 };

inline bool isBooleanParameter (int index)
{
    for (auto i : booleanParameterIndices)
        if (i == index)
            return true;
    return false;
}
} // namespace expected
