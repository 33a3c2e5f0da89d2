/*
 * Helpers shared by the editor tests: building the processor through the plug-in's factory
 * function, running the JUCE message loop, detecting a display and making a state block as a host
 * stores it. EditorFixture owns one processor per test and an optional editor. TearDown deletes
 * the editor before the processor, because the editor is built on the processor.
 */
#pragma once
#include <gtest/gtest.h>

#include "editor/TarsineR7AudioProcessorEditor.h"
#include "processor/StateProperties.h"
#include "processor/TarsineR7AudioProcessor.h"
#include "tests/support/MessageLoopWaits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace editor_test
{
inline std::unique_ptr<TarsineR7AudioProcessor> makeProcessor()
{
    // The dynamic_cast yields null if the factory returns another type, and the pointer is then
    // empty.
    return std::unique_ptr<TarsineR7AudioProcessor> (dynamic_cast<TarsineR7AudioProcessor*> (createPluginFilter()));
}

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

using message_loop::pumpUntil;
using message_loop::pumpUntilPostedMessagesRan;

inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// True when a real X display is there, which windows of their own (About, popups) need.
inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// A state block as the host would store it, after an edit of the processor's current state.
template <typename Edit>
juce::MemoryBlock editedStateBlock (TarsineR7AudioProcessor& processor, Edit&& edit)
{
    // copyState returns a copy, so the edit changes only the block and not the processor's live
    // state.
    auto state = processor.parameters.copyState();
    edit (state);
    juce::MemoryBlock block;
    // copyXmlToBinary wraps the XML in the binary form that setStateInformation reads back through
    // getXmlFromBinary.
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
    return block;
}

class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    juce::ValueTree state() { return processor->parameters.state; }

    TarsineR7AudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<TarsineR7AudioProcessorEditor> (*processor);
        return *editor;
    }

    GUI& gui() { return editor->gui; }

    std::unique_ptr<TarsineR7AudioProcessor> processor = makeProcessor();
    std::unique_ptr<TarsineR7AudioProcessorEditor> editor;
};
} // namespace editor_test
