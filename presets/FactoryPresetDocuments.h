#pragma once

// The factory presets compiled into the module: each a preset name and the full text of its
// preset document (plain ASCII, NUL-terminated). Constant data, usable before any code runs.
struct FactoryPresetDocument
{
    const char* name;
    const char* text;
};

constexpr int numFactoryPresets = 17;

extern const FactoryPresetDocument factoryPresetDocuments[numFactoryPresets];
