#include "ChannelWeights.h"
#include "CommandLine.h"
#include "DemoProgramme.h"
#include "HostedPlugin.h"
#include "InterruptCleanup.h"
#include "InputStreaming.h"
#include "LoudnessMeasurement.h"
#include "OfflineRender.h"
#include "OutputTarget.h"
#include "ProgressBar.h"
#include "RenderedOutput.h"
#include "SystemError.h"
#include "StackRoom.h"
#include "SystemPath.h"
#include "SystemText.h"
#include "UnexpectedFailure.h"
#include "WavFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>

using namespace offlinehost;
using Clock = std::chrono::steady_clock;

namespace
{
// Shorter renders finish before a progress bar would be useful.
constexpr double progressBarMinimumSeconds = 5.0;

// The system's reason for the first write to standard output that failed; 0 while none has.
int standardOutputError = 0;

void printLine (const juce::String& text)
{
    if (std::printf ("%s\n", oneLine (text).toRawUTF8()) < 0 && standardOutputError == 0)
        standardOutputError = errno;
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "error: %s\n", oneLine (message).toRawUTF8());
    return 2;
}

void warn (const juce::String& path, const juce::String& text)
{
    std::fprintf (stderr, "warning: %s: %s\n", oneLine (path).toRawUTF8(), oneLine (text).toRawUTF8());
}

// Opens the input and says, in one line, where its header disagrees with the audio present.
bool openInput (const juce::String& path, WavFileInput& input, juce::String& error)
{
    if (! input.open (path, error))
        return false;

    if (input.lengthWarning().isNotEmpty())
        warn (path, input.lengthWarning());
    return true;
}

juce::String truePeakText (const LoudnessFigures& figures)
{
    if (figures.frames == 0)
        return "not measured";
    return figures.truePeakOverflowed ? juce::String ("over") : formatDecibels (figures.truePeakDbtp, "dBTP");
}

juce::String loudnessRow (const char* label, const LoudnessFigures& figures)
{
    const auto measured = figures.loudnessNotMeasured.isEmpty();
    return juce::String (label).paddedRight (' ', 10)
           + (measured ? formatDecibels (figures.integratedLufs, "LUFS") : juce::String ("not measured")).paddedRight (' ', 16)
           + truePeakText (figures) + (measured ? juce::String() : " - " + figures.loudnessNotMeasured);
}

// "over" alone would leave the reader guessing; the sample peak is a figure that holds.
void warnOfTruePeakOverflow (const juce::String& path, const LoudnessFigures& figures)
{
    if (figures.truePeakOverflowed)
        warn (path, "the true peak is shown as \"over\": samples this large (a sample peak of "
                        + formatDecibels (figures.samplePeakDbfs, "dBFS") + ") overflow the oversampling that finds it");
}

// A NaN or infinite sample would read as silence: the figures leave them out, and say so.
void warnOfNonFiniteSamples (const juce::String& path, const LoudnessFigures& figures)
{
    if (figures.nonFiniteSamples > 0)
        warn (path, "the input holds " + juce::String (figures.nonFiniteSamples) + " non-finite sample"
                        + (figures.nonFiniteSamples == 1 ? "" : "s") + " (NaN or infinite); measured without "
                        + (figures.nonFiniteSamples == 1 ? "it" : "them"));
}

// The programme is made and written a piece at a time, so that hours of it take no more memory
// than seconds.
int makeDemo (const Options& options)
{
    constexpr int framesPerPiece = 65536;
    DemoProgramme programme (options.demoSampleRate, options.demoSeconds);
    juce::AudioBuffer<float> piece (2, framesPerPiece);
    FloatWavWriter writer;
    juce::String error;

    if (! writer.open (options.outputPath, 2, options.demoSampleRate, error))
        return fail (error);

    while (programme.framesLeft() > 0)
    {
        const auto count = (int) std::min<juce::int64> (framesPerPiece, programme.framesLeft());
        programme.render (piece, count);
        if (! writer.write (piece, 0, count, error))
            return fail (error);
    }

    if (! writer.finish (error))
        return fail (error);

    printLine ("demo programme: " + options.outputPath + ", 2 ch, " + juce::String ((int) options.demoSampleRate)
               + " Hz, " + juce::String (options.demoSeconds, 1) + " s");
    return 0;
}

int measure (const Options& options)
{
    juce::String error;
    WavFileInput input;
    if (! input.open (options.inputPath, error))
        return fail (error);

    // Nothing to measure is the one thing to say, whatever the header claimed.
    if (input.frames() == 0)
        return fail ("cannot measure the loudness of " + options.inputPath + ": it holds no audio");
    if (input.lengthWarning().isNotEmpty())
        warn (options.inputPath, input.lengthWarning());

    // Refused before the meter is made: a file of many channels would make one for each.
    const auto refusal = loudnessChannels (input.channels(), input.channelMask()).refusal;
    if (refusal.isNotEmpty())
        return fail ("cannot measure the loudness of " + options.inputPath + ": " + refusal);

    LoudnessMeter meter (input.channels(), input.sampleRate(), input.channelMask());
    if (! streamInput (input, meterConsumers (meter), {}, error))
        return fail (error);

    const auto figures = meter.figures();
    warnOfNonFiniteSamples (options.inputPath, figures);
    warnOfTruePeakOverflow (options.inputPath, figures);
    if (figures.loudnessNotMeasured.isNotEmpty())
        return fail ("cannot measure the loudness of " + options.inputPath + ": " + figures.loudnessNotMeasured);

    printLine (juce::String().paddedRight (' ', 10) + juce::String ("integrated").paddedRight (' ', 16) + "true peak");
    printLine (loudnessRow ("file", figures));
    return 0;
}

int render (const Options& options)
{
    juce::String error;

    // Whatever keeps the output from its target is said before anything is read, and the target
    // found here is the one written. The input is read while the output is written: one file for
    // both would read its own output.
    OutputTarget target;
    if (! findOutputTarget (options.outputPath, target, error))
        return fail (error);
    if (isSameFile (options.inputPath, target))
        return fail ("the output file is the input file: " + options.outputPath + "; choose another output");

    WavFileInput input;
    if (! openInput (options.inputPath, input, error))
        return fail (error);

    const auto renderStart = Clock::now();
    FrameworkPath bundle; // held while the plug-in is loaded, which it may name through its folder
    if (! bundle.find (options.pluginPath))
    {
        const auto cannotLoad = "cannot load the plug-in " + options.pluginPath + ": ";
        if (errno == EILSEQ)
            return fail (cannotLoad + "the name of its bundle is not UTF-8, and the framework that loads plug-ins reads names as UTF-8");
        return fail (errno == ENOENT ? "plug-in not found: " + options.pluginPath : cannotLoad + systemErrorText (errno));
    }
    auto plugin = loadVst3Plugin (bundle.file(), input.sampleRate(), options.blockSize, error, options.pluginPath);
    if (plugin == nullptr)
        return fail (error);

    if (! useStereoLayoutFor (*plugin, input.channels(), error))
        return fail (error);

    juce::StringArray applied;
    for (const auto& assignment : options.parameterAssignments)
    {
        juce::String description;
        if (! applyParameterAssignment (*plugin, assignment, description, error))
            return fail (error);
        applied.add (description);
    }

    const auto durationSeconds = input.seconds();
    ProgressBar progressBar (stderr, options.showProgress && isTerminal (stderr)
                                         && durationSeconds > progressBarMinimumSeconds);

    // The input is read in chunks and measured on threads of its own while the render runs;
    // the output is written and measured as it comes out.
    const auto targetExisted = target.exists;
    RenderedOutput output (input.channels(), input.sampleRate());
    if (! output.open (options.outputPath, std::move (target), error))
        return fail (error);

    PluginRender render (*plugin, input.channels(), input.sampleRate(), options.blockSize, input.frames(),
                         [&] (const juce::AudioBuffer<float>& block, int count) { return output.add (block, count); },
                         [&] (double fraction) { progressBar.update (fraction); });
    LoudnessMeter inputMeter (input.channels(), input.sampleRate(), input.channelMask());
    auto inputConsumers = meterConsumers (inputMeter);
    inputConsumers.push_back ([&] (const juce::AudioBuffer<float>& chunk, int frames) { render.add (chunk, frames); });

    const auto inputRead = streamInput (input, std::move (inputConsumers), [&] { return ! render.stopped(); }, error);
    const auto result = render.finish();
    progressBar.finish (inputRead && ! render.stopped());

    // Decided before the file may take the target's place: a NaN or an infinity is no render of
    // the programme, and would read as silence or as a click to whatever plays it.
    if (result.firstNonFinite)
        return fail ("the plug-in produced " + describeNonFiniteSample (*result.firstNonFinite, input.channels(), input.sampleRate())
                     + "; the render was stopped there and "
                     + (targetExisted ? options.outputPath + " was left as it was" : "nothing was written to " + options.outputPath)
                     + output.discard());
    if (! inputRead)
        return fail (error);

    LoudnessFigures outputLoudness;
    if (! output.finish (outputLoudness, error))
        return fail (error);

    const auto inputLoudness = inputMeter.figures();
    warnOfNonFiniteSamples (options.inputPath, inputLoudness);
    warnOfTruePeakOverflow (options.inputPath, inputLoudness);
    warnOfTruePeakOverflow (options.outputPath, outputLoudness);

    printLine ("plug-in:    " + plugin->getName() + " (" + options.pluginPath + ")");
    printLine ("input:      " + options.inputPath + ", " + juce::String (input.channels()) + " ch, "
               + juce::String (input.sampleRate(), 0) + " Hz, " + juce::String (durationSeconds, 1) + " s");
    for (const auto& line : applied)
        printLine ("parameter:  " + line);
    printLine ("block size: " + juce::String (options.blockSize) + " samples");
    printLine ("latency:    " + juce::String (result.latencySamples) + " samples ("
               + juce::String (1000.0 * result.latencySamples / input.sampleRate(), 2) + " ms)");
    printLine (juce::String().paddedRight (' ', 10) + juce::String ("integrated").paddedRight (' ', 16) + "true peak");
    printLine (loudnessRow ("input", inputLoudness));
    printLine (loudnessRow ("output", outputLoudness));

    if (result.processingSeconds > 0.0)
        printLine ("real-time factor: " + juce::String (durationSeconds / result.processingSeconds, 1) + "x ("
                   + juce::String (result.processingSeconds, 2) + " s of processing for "
                   + juce::String (durationSeconds, 1) + " s of audio; "
                   + juce::String (std::chrono::duration<double> (Clock::now() - renderStart).count(), 2)
                   + " s from loading the plug-in to here)");
    printLine ("output:     " + options.outputPath);
    return 0;
}

// Whether all that was printed reached standard output; a write that failed (a full disk, a
// reader that went away) is an error, as it is for any tool whose output is its result.
bool standardOutputWritten()
{
    if (std::fflush (stdout) != 0 && standardOutputError == 0)
        standardOutputError = errno;
    if (std::ferror (stdout) && standardOutputError == 0)
        standardOutputError = EIO;
    return standardOutputError == 0;
}

juce::String whatStandardOutputHeld (const Options& options)
{
    if (options.mode == Options::Mode::measure)
        return "the measurement";
    return options.mode == Options::Mode::help ? "the usage" : "the summary";
}

int run (int argc, char** argv)
{
    // Before any thread starts: threads take their stacks' size and their signal mask from here.
    juce::String stackError;
    if (! makeStackRoom (stackError))
        return fail (stackError);

    // So that the signals reach only the thread that cleans up.
    removeTemporariesWhenStopped();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (systemText (argv[i])); // byte for byte: a path need not be UTF-8

    Options options;
    juce::String error;

    if (! parseCommandLine (args, options, error))
    {
        std::fprintf (stderr, "error: %s\n%s", oneLine (error).toRawUTF8(), usageText());
        return 1;
    }

    auto status = 0;
    if (options.mode == Options::Mode::help)
    {
        std::printf ("%s", usageText());
        status = args.isEmpty() ? 1 : 0;
    }
    else if (options.mode == Options::Mode::makeDemo)
    {
        status = makeDemo (options);
    }
    else if (options.mode == Options::Mode::measure)
    {
        status = measure (options);
    }
    else
    {
        juce::ScopedJuceInitialiser_GUI juce;
        status = render (options);
    }

    if (status == 0 && ! standardOutputWritten())
    {
        auto message = "cannot write " + whatStandardOutputHeld (options) + " to standard output: "
                       + systemErrorText (standardOutputError);
        if (options.mode == Options::Mode::makeDemo || options.mode == Options::Mode::render)
            message << " (the output file " << options.outputPath << " was written)";
        return fail (message);
    }
    return status;
}

// Descriptors 0 to 2 closed when the host starts would be taken by the first files it opens,
// and the summary written into one of them: each is held by /dev/null instead, opened so that
// using it fails as a closed one would.
void holdClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl (fd, F_GETFD) < 0 && errno == EBADF)
            ::open ("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
}
} // namespace

int main (int argc, char** argv)
{
    holdClosedStandardDescriptors();

    // Out of threads or memory wherever it happens, the run ends here: what was made on the way
    // (the temporary file above all) is undone as the stack unwinds.
    try
    {
        return run (argc, argv);
    }
    catch (...)
    {
        std::fprintf (stderr, "error: %s\n", describeException (std::current_exception()));
        return 2;
    }
}
