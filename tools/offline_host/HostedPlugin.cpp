/*
 * Loads a VST3 plug-in and prepares it for offline rendering. The process's working folder is held
 * open for the whole load and returned to afterwards. The bundle's types are listed and the first
 * is instantiated, then messages are pumped so that latency and parameter updates reach the host.
 * A "Name=value" assignment is split at its last '=' and matched to a parameter by name. The value
 * is converted by readParameterValue and set inside a change gesture. A mono or stereo file gets a
 * stereo layout on both sides unless the plug-in already has two channels each way.
 */
#include "HostedPlugin.h"
#include "ParameterValues.h"
#include "PluginBinaryProbe.h"
#include "SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace offlinehost
{
namespace
{
// The framework moves into the plug-in's folder while it loads one, and goes back by the old
// folder's path as text, which fails where that path is longer than the system takes (or the
// folder was renamed meanwhile): every relative path after it would then lead into the plug-in's
// folder. The folder is held open and gone back to as itself; where it cannot be (no descriptor
// is left), no plug-in is loaded.
class ScopedWorkingFolder
{
public:
    // Members are initialised in declaration order, so errno is read straight after open, before
    // anything else can change it. O_PATH needs no read permission on the folder.
    ScopedWorkingFolder() : folder (::open (".", O_PATH | O_DIRECTORY | O_CLOEXEC)), openError (errno) {}

    // The system's reason it could not be held; 0 where it is.
    int failure() const { return folder < 0 ? openError : 0; }

    ~ScopedWorkingFolder()
    {
        if (folder >= 0)
        {
            // The result is dropped: a destructor has no way left to report that going back
            // failed.
            [[maybe_unused]] const auto back = ::fchdir (folder);
            ::close (folder);
        }
    }

private:
    const int folder;
    const int openError;
};
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                           juce::String& error, const juce::String& typedName)
{
    const auto name = typedName.isNotEmpty() ? typedName : bundle.getFullPathName();
    // Declared before every other step, so the folder is restored after the load and the message
    // pumping, on each return path.
    const ScopedWorkingFolder workingFolder;
    if (workingFolder.failure() != 0)
    {
        error = "cannot load the plug-in " + name + ": " + systemErrorText (workingFolder.failure());
        return nullptr;
    }

    if (! bundle.exists())
    {
        error = "plug-in not found: " + name;
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = whyNoPluginWasFound (bundle, name);
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);

    // The format can fail without filling error; this keeps every nullptr return paired with a
    // message.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    // Gives the plug-in's posted messages 50 ms to arrive before the caller reads its latency or
    // parameters.
    pumpMessageLoop (50);
    return instance;
}

void pumpMessageLoop (int milliseconds)
{
    // Does nothing where no message manager exists; none is created here.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil (milliseconds);
}

juce::AudioProcessorParameter* findParameterByName (juce::AudioProcessor& processor, const juce::String& name)
{
    const auto& parameters = processor.getParameters();

    // Two passes, so an exact match wins over an earlier case-only match: with "gain" listed
    // before "Gain", the name "Gain" finds the second.
    for (auto* p : parameters)
        if (p->getName (1024) == name)
            return p;

    for (auto* p : parameters)
        if (p->getName (1024).equalsIgnoreCase (name))
            return p;

    return nullptr;
}

bool applyParameterAssignment (juce::AudioProcessor& processor, const juce::String& assignment,
                               juce::String& description, juce::String& error)
{
    // The last '=' is used, so a name may hold '=': "A=B=3" gives name "A=B" and value "3". A
    // missing '=' (-1) and an empty name ("=3" gives 0) are both refused.
    const auto separator = assignment.lastIndexOfChar ('=');

    if (separator <= 0)
    {
        error = "expected \"Name=value\", got \"" + assignment + "\"";
        return false;
    }

    const auto name = assignment.substring (0, separator).trim();
    const auto text = assignment.substring (separator + 1).trim();
    auto* parameter = findParameterByName (processor, name);

    if (parameter == nullptr)
    {
        juce::StringArray names;
        for (auto* p : processor.getParameters())
            names.add ("\"" + p->getName (1024) + "\"");

        error = "no parameter named \"" + name + "\"; available: " + names.joinIntoString (", ");
        return false;
    }

    // Checked after the lookup, so an unknown name is reported with the list of names even when
    // the value is empty too.
    if (text.isEmpty())
    {
        error = "no value given for \"" + name + "\"";
        return false;
    }

    // On failure error is filled by readParameterValue and the parameter is left untouched.
    const auto normalised = readParameterValue (*parameter, text, error);

    if (! normalised)
        return false;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (*normalised);
    parameter->endChangeGesture();

    // "Gain = -23.0 dB"; where the label is empty, trimEnd drops the trailing space.
    description = parameter->getName (1024) + " = " + parameter->getText (*normalised, 64) + " "
                  + parameter->getLabel();
    description = description.trimEnd();
    return true;
}

bool useStereoLayoutFor (juce::AudioProcessor& processor, int fileChannels, juce::String& error)
{
    if (fileChannels != 1 && fileChannels != 2)
    {
        error = "only mono and stereo files are supported (file has " + juce::String (fileChannels) + " channels)";
        return false;
    }

    // A stereo plug-in is left as it is, for a mono file too.
    if (processor.getTotalNumInputChannels() == 2 && processor.getTotalNumOutputChannels() == 2)
        return true;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    if (! processor.setBusesLayout (layout))
    {
        error = "the plug-in refuses a stereo layout";
        return false;
    }

    return true;
}
} // namespace offlinehost
