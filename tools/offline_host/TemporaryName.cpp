#include "TemporaryName.h"

#include <juce_core/juce_core.h>

namespace offlinehost
{
std::string hiddenTemporaryName (const std::string& targetName, long)
{
    return juce::TemporaryFile (juce::File ("/nowhere").getChildFile (juce::String::fromUTF8 (targetName.c_str())),
                                juce::TemporaryFile::useHiddenFile)
        .getFile().getFileName().toStdString();
}
} // namespace offlinehost
