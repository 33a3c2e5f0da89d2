#pragma once
#include <juce_core/juce_core.h>

#include <optional>

// Reads the XML document of a plug-in state block (magic "VC2!", 32-bit little-endian text
// length, UTF-8 text, zero byte). Any block that is too short, has another magic, a zero or
// oversized length, text that is not UTF-8 in its shortest form, or text that
// parseStoredDocument refuses gives nullptr. A length field longer than the bytes present is
// cut to them.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

// The deepest element nesting that a stored state or preset document may have. The real
// documents are two levels deep (the root and its PARAM children).
constexpr int maximumStoredDocumentDepth = 8;

// Generous bounds above what real states and presets carry (about ten attributes on the root,
// two on each PARAM, sixteen children), so that reading and writing back any accepted document
// stays quick.
constexpr int maximumAttributesPerElement = 64;
constexpr int maximumChildrenPerElement = 256;
constexpr int maximumStoredDocumentElements = 1024;
constexpr int maximumStoredDocumentAttributes = 4096;

// The longest attribute value, in bytes of UTF-8 (a path the system allows fits): the parser
// builds a value piece by piece in time that grows with the square of its length.
constexpr int maximumAttributeValueBytes = 4096;

// The longest text of a stored document, and the longest that it may become when the plug-in
// writes it back after a load (with its characters escaped), which leaves room for the line
// breaks and indentation of a preset file.
constexpr int maximumStoredDocumentBytes = 1 << 20;
constexpr int maximumWrittenDocumentBytes = 1 << 19;

// What the document walk counted in a document it accepts: the deepest nesting of elements, the
// number of elements and of attributes. The framework's parser builds no deeper and no larger
// a tree.
struct StoredDocumentCounts
{
    int depth = 0;
    int elements = 0;
    int attributes = 0;
};

// The walk that parseStoredDocument does before the framework parses the text: the counts of a
// document that it accepts, nothing for one that it refuses.
std::optional<StoredDocumentCounts> walkStoredDocument (const juce::String& text);

// Parses the text of a stored state or a preset file (a UTF-16 file converted by the framework;
// the string keeps a UTF-8 file's bytes). The framework's parser recurses once per element
// level, accepts a document that simply stops, decodes overlong UTF-8 forms as markup, and takes
// time that grows with the square of the attributes on an element or of the pieces of a value.
// So the encoding is checked first and every count is bounded before the text is parsed: the
// text must be shortest-form UTF-8 of at most maximumStoredDocumentBytes, one complete root
// element in the plain XML that the plug-in writes (no DTD, CDATA section or processing
// instruction inside the root, only the five predefined entities and references to characters
// up to U+10FFFF other than surrogates, names of ASCII letters, digits and "_-:.", no repeated
// attribute and no "base64:" name), within the bounds above. The parsed root must also leave
// room for what a later load adds, so that the state written back after it is read again.
// Anything else gives nullptr.
std::unique_ptr<juce::XmlElement> parseStoredDocument (const juce::String& text);
