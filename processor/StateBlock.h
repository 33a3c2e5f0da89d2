#pragma once
#include <juce_core/juce_core.h>

// Reads the XML document of a plug-in state block (magic "VC2!", 32-bit little-endian text
// length, UTF-8 text, zero byte). Any block that is too short, has another magic, a zero or
// oversized length, text that is not valid UTF-8, or text that parseStoredDocument refuses
// gives nullptr. A length field longer than the bytes present is cut to them.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

// The deepest element nesting that a stored state or preset document may have. The real
// documents are two levels deep (the root and its PARAM children).
constexpr int maximumStoredDocumentDepth = 8;

// Parses the text of a stored state or a preset file. The framework's parser recurses once per
// element level and accepts a document that simply stops, so the text is first checked to be one
// complete root element, nested no deeper than maximumStoredDocumentDepth, in the plain XML that
// the plug-in writes: no DTD, only the five predefined entities and numeric character
// references, names of ASCII letters, digits and "_-:.". Anything else gives nullptr.
std::unique_ptr<juce::XmlElement> parseStoredDocument (const juce::String& text);
