#include "presets/PresetFileWriter.h"

bool writePresetFile (const juce::ValueTree& state, const juce::File& targetFile)
{
    if (targetFile == juce::File())
        return false;

    const auto xml = state.createXml();

    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream document;
    xml->writeTo (document, juce::XmlElement::TextFormat());

    const juce::TemporaryFile temporary (targetFile);

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (! stream.openedOk())
            return false;

        stream.write (document.getData(), document.getDataSize());
        stream.flush();

        if (stream.getStatus().failed())
            return false;
    }

    // A short write (a full disk, a file size limit) does not always show in the stream's
    // status, so the size on disk decides.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (document.getDataSize()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
