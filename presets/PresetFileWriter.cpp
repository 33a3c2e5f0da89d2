/*
 * Writes a preset's state to disk as XML, and checks beforehand whether a folder can take a new
 * file. The state is serialised to memory first and written to a temporary file beside the target.
 * That file is checked by its size and only then swapped in, so a failed save never touches an
 * existing preset.
 */
#include "presets/PresetFileWriter.h"

namespace
{
// Returns empty when the path is an existing folder; otherwise returns a message that names the
// path.
juce::String folderShapeProblem (const juce::File& folder)
{
    if (folder.existsAsFile())
        return "\"" + folder.getFullPathName() + "\" is not a folder";

    if (! folder.isDirectory())
        return "the folder \"" + folder.getFullPathName() + "\" does not exist";

    return {};
}
} // namespace

juce::String whyFolderCannotTakeAFile (const juce::File& folder)
{
    if (auto problem = folderShapeProblem (folder); problem.isNotEmpty())
        return problem;

    // The system knows best (read-only, no permission, no space): ask it with a file of our own.
    const juce::TemporaryFile probe (folder.getChildFile ("write-probe"));
    juce::FileOutputStream stream (probe.getFile());
    return stream.openedOk() ? juce::String() : stream.getStatus().getErrorMessage();
}

juce::Result writePresetFile (const juce::ValueTree& state, const juce::File& targetFile)
{
    if (targetFile == juce::File())
        return juce::Result::fail ("no file was chosen");

    if (auto problem = folderShapeProblem (targetFile.getParentDirectory()); problem.isNotEmpty())
        return juce::Result::fail (problem);

    if (targetFile.isDirectory())
        return juce::Result::fail ("a folder of that name is in the way");

    // createXml gives null for an invalid tree.
    const auto xml = state.createXml();

    if (xml == nullptr)
        return juce::Result::fail ("the preset has no content to write");

    juce::MemoryOutputStream document;
    xml->writeTo (document, juce::XmlElement::TextFormat());

    // The temporary file is made beside the target, and it is deleted when it goes out of scope
    // unless it has already replaced the target.
    const juce::TemporaryFile temporary (targetFile);

    {
        // The inner scope closes the stream before the file's size is read and the target is
        // replaced.
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (! stream.openedOk())
            return juce::Result::fail (stream.getStatus().getErrorMessage());

        stream.write (document.getData(), document.getDataSize());
        stream.flush();

        if (stream.getStatus().failed())
            return juce::Result::fail (stream.getStatus().getErrorMessage());
    }

    // A short write (a full disk, a file size limit) does not always show in the stream's
    // status, so the size on disk decides.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (document.getDataSize()))
        return juce::Result::fail ("the disk is full or the file is too large");

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the existing file could not be replaced");

    return juce::Result::ok();
}
