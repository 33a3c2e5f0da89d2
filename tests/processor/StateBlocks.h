#pragma once

#include "ProcessorFixture.h"

#include <string>

// State blocks as a host stores them, built from a processor or from any bytes.

inline juce::MemoryBlock stateOf (TarsineR7AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void applyState (TarsineR7AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A state block around any bytes (kept as they are, broken UTF-8 included), as the framework
// writes one: magic, length, the text and a zero byte.
inline juce::MemoryBlock blockFromBytes (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto lengthLittleEndian = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    block.append (&lengthLittleEndian, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

inline juce::MemoryBlock blockFromText (const juce::String& text) { return blockFromBytes (text.toStdString()); }

// The XML text inside a state block.
inline std::string textOf (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    return std::string (bytes + 8, juce::ByteOrder::littleEndianInt (bytes + 4));
}
