/*
 * Parses the arguments in one pass into Options: flags and values are read as they come, every
 * other argument is kept as a path in order, and the mode is chosen only after the pass. --measure
 * is checked before --make-demo, and neither of them means render, which takes three paths. --help
 * returns at once, and a usage error returns false with its text in error.
 */
#include "CommandLine.h"
#include "SampleRateRange.h"
#include "SystemText.h"

namespace offlinehost
{
const char* usageText()
{
    return "usage:\n"
           "  tarsine_offline_host PLUGIN.vst3 INPUT.wav OUTPUT.wav [--block N] [--set \"Name=value\"]... [--quiet]\n"
           "      renders INPUT through the plug-in at the file's sample rate in blocks of N samples\n"
           "      (default 512) and writes a 32-bit float WAV; --set takes the value in the\n"
           "      parameter's own units, e.g. --set \"LUFS Target=-23\" (repeatable)\n"
           "  tarsine_offline_host --make-demo OUTPUT.wav [--seconds S] [--rate HZ]\n"
           "      writes the built-in demo programme (default 30 s at 48000 Hz; 0.1 to 7200 s,\n"
           "      8000 to 384000 Hz)\n"
           "  tarsine_offline_host --measure FILE.wav\n"
           "      prints the integrated loudness and true peak of a WAV file\n"
           "  Every argument after \"--\" is a path, even one that starts with \"-\".\n";
}

namespace
{
// Trims the text and accepts only digits, signs, a point and an exponent, so "inf" and "0x10"
// fail. For example, " 512 " reads as 512, which lies within [1, 65536]. value is written even
// when it is out of range, so callers must go by the result alone.
bool parseNumber (const juce::String& text, double minimum, double maximum, double& value)
{
    // Not UTF-8, it is no number, and the framework's string functions cannot read it.
    if (! isUtf8 (text))
        return false;

    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
        return false;

    value = trimmed.getDoubleValue();
    return value >= minimum && value <= maximum;
}
} // namespace

bool parseCommandLine (const juce::StringArray& args, Options& options, juce::String& error)
{
    juce::StringArray positional;
    bool makeDemo = false;
    bool measure = false;

    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (optionsEnded)
        {
            positional.add (arg);
            continue;
        }

        // Takes the next argument as this option's value and moves i past it, so a value such as
        // "-3" is never read as an option itself. At the last argument it sets error to "<option>
        // needs a value".
        const auto needsValue = [&] (juce::String& value) {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        juce::String value;
        double number = 0.0;

        // What follows "--" is a path, whatever it starts with.
        if (arg == "--")
        {
            // From here on every argument is a path, including a second "--".
            optionsEnded = true;
        }
        else if (arg == "--help" || arg == "-h")
        {
            // Returns before any check of paths, so "--help" works with any other arguments. An
            // error in an argument before it has already returned false.
            options.mode = Options::Mode::help;
            return true;
        }
        else if (arg == "--make-demo")
        {
            makeDemo = true;
        }
        else if (arg == "--measure")
        {
            measure = true;
        }
        else if (arg == "--quiet")
        {
            options.showProgress = false;
        }
        else if (arg == "--set")
        {
            if (! needsValue (value))
                return false;
            if (! isUtf8 (value))
            {
                error = "--set needs text in UTF-8, not " + value;
                return false;
            }
            options.parameterAssignments.add (value);
        }
        else if (arg == "--block")
        {
            if (! needsValue (value))
                return false;
            // "512.5" is within range but fails the floor test, so only whole block sizes reach
            // the int cast.
            if (! parseNumber (value, 1, 65536, number) || number != std::floor (number))
            {
                error = "--block needs a whole number from 1 to 65536";
                return false;
            }
            options.blockSize = (int) number;
        }
        else if (arg == "--seconds")
        {
            if (! needsValue (value))
                return false;
            if (! parseNumber (value, 0.1, 7200.0, number))
            {
                error = "--seconds needs a number from 0.1 to 7200";
                return false;
            }
            // Demo options are accepted in every mode and are simply left unused outside
            // --make-demo.
            options.demoSeconds = number;
        }
        else if (arg == "--rate")
        {
            if (! needsValue (value))
                return false;
            // A WAV header holds whole hertz: a fraction would be dropped without a word.
            if (! parseNumber (value, minimumSampleRate, maximumSampleRate, number) || number != std::floor (number))
            {
                error = "--rate needs a whole number of hertz from " + juce::String (minimumSampleRate, 0) + " to "
                        + juce::String (maximumSampleRate, 0);
                return false;
            }
            options.demoSampleRate = number;
        }
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else
        {
            positional.add (arg);
        }
    }

    if (measure)
    {
        // --measure together with --make-demo is a usage error rather than one mode winning.
        if (makeDemo || positional.size() != 1)
        {
            error = "--measure needs exactly one input file";
            return false;
        }
        options.mode = Options::Mode::measure;
        options.inputPath = positional[0];
        return true;
    }

    if (makeDemo)
    {
        if (positional.size() != 1)
        {
            error = "--make-demo needs exactly one output file";
            return false;
        }
        options.mode = Options::Mode::makeDemo;
        options.outputPath = positional[0];
        return true;
    }

    // Render mode with the three paths in order: plug-in, input, output.
    if (positional.size() != 3)
    {
        error = "expected PLUGIN INPUT OUTPUT";
        return false;
    }

    options.mode = Options::Mode::render;
    options.pluginPath = positional[0];
    options.inputPath = positional[1];
    options.outputPath = positional[2];
    return true;
}
} // namespace offlinehost
