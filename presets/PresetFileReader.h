#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads preset files without trusting them: another program, a cut copy or a stray file in the
// preset folder may stand where a preset is expected.

// Whether a load could open the file at all: a regular file (links followed) small enough to be
// a preset, whose path is valid UTF-8 (the path is kept in the state, which must read back).
bool isOpenablePresetFile (const juce::File& file);

// The XML document in a preset file. When there is none, the document is null and the reason
// says why in words a user can act on. Whether the document is a preset of this plug-in (its
// root type) is for the caller to judge.
struct PresetFileDocument
{
    std::unique_ptr<juce::XmlElement> document;
    juce::String whyNot;
};

PresetFileDocument readPresetFileDocument (const juce::File& file);
