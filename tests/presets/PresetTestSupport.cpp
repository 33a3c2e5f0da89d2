/*
 * Sets up the preset test fixture and supplies helpers for reading and setting parameters, writing
 * files and building preset documents. SetUp empties the preset folder and an "outside" folder in
 * the sandbox home before creating the processor, and TearDown detaches the recorder before the
 * processor is destroyed.
 */
#include "PresetTestSupport.h"
#include "tests/support/SandboxHome.h"
#include "presets/PresetStaticData.h"

juce::File sandboxHome()
{
    return juce::File (juce::String (sandboxHomePath()));
}

void PresetTest::SetUp()
{
    // Never run against a real user's folder.
    ASSERT_TRUE (presetsDirectory.isAChildOf (sandboxHome())) << presetsDirectory.getFullPathName();

    presetsDirectory.deleteRecursively();
    ASSERT_TRUE (presetsDirectory.createDirectory());

    outside = sandboxHome().getChildFile ("outside");
    outside.deleteRecursively();
    ASSERT_TRUE (outside.createDirectory());

    // The processor is created only after the folder is emptied, and the recorder is attached
    // afterwards, so notifications sent during construction are not recorded.
    processor = std::make_unique<TarsineR7AudioProcessor>();
    manager().addListener (&recorder);
}

void PresetTest::TearDown()
{
    // SetUp can stop at an assertion before the processor exists, and manager() would then
    // dereference a null pointer.
    if (processor != nullptr)
        manager().removeListener (&recorder);

    processor.reset();
}

float PresetTest::parameterValue (const juce::String& id)
{
    auto* value = apvts().getRawParameterValue (id);
    EXPECT_NE (value, nullptr) << id;
    // A missing parameter is reported once and read as 0 instead of crashing.
    return value != nullptr ? value->load() : 0.0f;
}

void PresetTest::setParameter (const juce::String& id, float value)
{
    auto* parameter = apvts().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    // setValueNotifyingHost takes a normalized value, so the plain value is first converted
    // through the parameter's own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::File PresetTest::writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    // Written without Unicode header bytes and with line endings left as given, so the CRLF layout
    // in the text stays intact.
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    return file;
}

juce::File PresetTest::presetFile (const juce::String& name) const
{
    return presetsDirectory.getChildFile (name + presetFileExtension);
}

juce::String presetDocument (const juce::String& rootAttributes, const juce::String& paramLines, const juce::String& rootType)
{
    // Follows the writer layout: declaration, blank line, root, PARAM lines and closing tag, each
    // ended with CRLF.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + rootType + " " + rootAttributes + ">\r\n"
         + paramLines + "</" + rootType + ">\r\n";
}
