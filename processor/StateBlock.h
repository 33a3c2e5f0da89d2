#pragma once
#include <juce_core/juce_core.h>

// Reads the XML document of a plug-in state block (magic "VC2!", 32-bit little-endian text
// length, UTF-8 text, zero byte). Any block that is too short, has another magic, a zero or
// oversized length, text that is not valid UTF-8 or does not parse gives nullptr. A length
// field longer than the bytes present is cut to them.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);
