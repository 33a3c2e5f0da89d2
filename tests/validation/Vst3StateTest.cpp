#include "tests/support/MessageLoopWaits.h"
#include "ValidationSupport.h"
#include "offline_host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace validation;

namespace
{
void randomiseParameters (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    const auto parameters = pluginParameters (plugin);
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValue (randomStoredValue (i, random));
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

void loadState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    // Whatever the restore posted to the message thread has been delivered.
    message_loop::pumpUntilPostedMessagesRan();
}

// The plug-in's own state bytes inside the host's wrapper document.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock bytes;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());
    return bytes;
}

// JUCE's VST3 wrapper appends its own trailer (the host bypass) to the plug-in's state. The
// wrapper in JUCE 7.0.5 trusts the trailer's length field and reads out of bounds when it is
// corrupted, before the plug-in sees anything, so the fuzzing below leaves the trailer intact.
size_t wrapperTrailerSize (const juce::MemoryBlock& componentBytes)
{
    static constexpr char identifier[] = "JUCEPrivateData";
    constexpr size_t identifierSize = sizeof (identifier) - 1;
    const auto size = componentBytes.getSize();
    const auto* data = static_cast<const char*> (componentBytes.getData());

    if (size < identifierSize + 16 || std::memcmp (data + size - identifierSize, identifier, identifierSize) != 0)
        return 0;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, data + size - identifierSize - 8, 8);
    const auto trailer = identifierSize + 8 + (size_t) privateSize + 8;
    return trailer <= size ? trailer : 0;
}

juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& bytes)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}

juce::MemoryBlock mutate (const juce::MemoryBlock& original, juce::Random& random)
{
    juce::MemoryBlock bytes (original);
    auto* data = static_cast<juce::uint8*> (bytes.getData());

    switch (random.nextInt (5))
    {
        case 0: // a few flipped bytes
            for (int i = 0, n = 1 + random.nextInt (8); i < n && bytes.getSize() > 0; ++i)
                data[random.nextInt ((int) bytes.getSize())] = (juce::uint8) random.nextInt (256);
            break;
        case 1: // truncated
            bytes.setSize ((size_t) random.nextInt ((int) bytes.getSize() + 1));
            break;
        case 2: // garbage appended
            for (int i = 0, n = random.nextInt (64); i < n; ++i)
            {
                const auto byte = (juce::uint8) random.nextInt (256);
                bytes.append (&byte, 1);
            }
            break;
        case 3: // a huge or negative length field after the magic
            if (bytes.getSize() >= 8)
            {
                const auto length = (juce::uint32) random.nextInt();
                std::memcpy (data + 4, &length, sizeof (length));
            }
            break;
        default: // pure noise
            bytes.setSize ((size_t) random.nextInt (300));
            data = static_cast<juce::uint8*> (bytes.getData());
            for (size_t i = 0; i < bytes.getSize(); ++i)
                data[i] = (juce::uint8) random.nextInt (256);
            break;
    }
    return bytes;
}

} // namespace

// A state saved with random values restores every parameter in a fresh instance, and saving that
// instance again gives the same bytes.
TEST (Vst3Validation, RandomisedStateRestoresInAFreshInstanceAndResavesIdentically)
{
    juce::Random random (41);

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto source = loadBuiltVst3();
        auto copy = loadBuiltVst3();
        ASSERT_TRUE (source != nullptr && copy != nullptr);

        randomiseParameters (*source, random);
        const auto saved = saveState (*source);

        // Reading its own state back makes the source show the values as the plug-in stored them
        // (snapped to their steps), which is what the copy must show too.
        loadState (*source, saved);
        loadState (*copy, saved);

        const auto sourceParameters = pluginParameters (*source);
        const auto copyParameters = pluginParameters (*copy);
        ASSERT_EQ (sourceParameters.size(), copyParameters.size());

        for (int i = 0; i < sourceParameters.size(); ++i)
            EXPECT_NEAR (copyParameters[i]->getValue(), sourceParameters[i]->getValue(), 1.0e-6)
                << sourceParameters[i]->getName (1024);

        EXPECT_EQ (saveState (*copy), saved);
    }
}

// Random and mutated state blocks reach the plug-in's parser without crashing it, and the
// plug-in still saves, restores and processes afterwards.
TEST (Vst3Validation, TenThousandRandomOrMutatedStateBlocksAreSurvived)
{
    auto plugin = loadBuiltVst3();
    ASSERT_NE (plugin, nullptr);

    juce::Random random (43);
    randomiseParameters (*plugin, random);
    const auto valid = componentState (saveState (*plugin));
    const auto trailerSize = wrapperTrailerSize (valid);
    ASSERT_GT (valid.getSize(), trailerSize + 8);
    const juce::MemoryBlock pluginPart (valid.getData(), valid.getSize() - trailerSize);
    const juce::MemoryBlock trailer (static_cast<const char*> (valid.getData()) + pluginPart.getSize(), trailerSize);

    for (int i = 0; i < 10000; ++i)
    {
        auto bytes = mutate (pluginPart, random);
        bytes.append (trailer.getData(), trailer.getSize());
        const auto hostState = wrapComponentState (bytes);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    }
    message_loop::pumpUntilPostedMessagesRan();

    const auto good = wrapComponentState (valid);
    loadState (*plugin, good);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    SampleFaults faults;
    for (int b = 0; b < 20; ++b)
    {
        fillWithNoise (block, random);
        plugin->processBlock (block, midi);
        faults += scanSamples (block);
    }
    plugin->releaseResources();

    EXPECT_EQ (faults.nonFinite, 0);
    EXPECT_EQ (componentState (saveState (*plugin)), valid);
}
