#include "processor/StateBlock.h"

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" read as a little-endian number
constexpr int headerSize = 8;
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto declaredLength = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength == 0 || (declaredLength & 0x80000000u) != 0)
        return {};

    const int length = juce::jmin (sizeInBytes - headerSize, (int) declaredLength);

    // The framework's decoder trusts its input and can step past the end of a broken
    // multi-byte sequence, so the text is checked before it is decoded.
    if (! juce::CharPointer_UTF8::isValidString (bytes + headerSize, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, length));
}
