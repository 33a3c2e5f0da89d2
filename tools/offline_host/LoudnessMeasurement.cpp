#include "LoudnessMeasurement.h"

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <vector>

namespace offlinehost
{
namespace
{
// libebur128 takes interleaved frames; feed it in slices to bound the scratch size.
constexpr int sliceFrames = 8192;
} // namespace

struct LoudnessAccumulator::State
{
    ebur128_state* meter = nullptr;
    int channels = 0;

    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }
};

LoudnessAccumulator::LoudnessAccumulator (int channels, double sampleRate)
    : state (std::make_unique<State>())
{
    state->channels = channels;
    if (channels > 0 && sampleRate > 0.0)
        state->meter = ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate),
                                     EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    interleaved.resize ((size_t) (sliceFrames * juce::jmax (channels, 1)));
}

LoudnessAccumulator::~LoudnessAccumulator() = default;

void LoudnessAccumulator::add (const juce::AudioBuffer<float>& audio, int start, int count)
{
    if (state->meter == nullptr)
        return;

    const auto channels = state->channels;
    for (int sliceStart = start; sliceStart < start + count; sliceStart += sliceFrames)
    {
        const auto sliceCount = std::min (sliceFrames, start + count - sliceStart);

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* source = audio.getReadPointer (ch, sliceStart);
            for (int i = 0; i < sliceCount; ++i)
                interleaved[(size_t) (i * channels + ch)] = source[i];
        }

        ebur128_add_frames_float (state->meter, interleaved.data(), (size_t) sliceCount);
    }
}

LoudnessFigures LoudnessAccumulator::figures() const
{
    LoudnessFigures figures;
    if (state->meter == nullptr)
        return figures;

    double integrated = 0.0;
    if (ebur128_loudness_global (state->meter, &integrated) == EBUR128_SUCCESS)
        figures.integratedLufs = integrated;

    double peak = 0.0;
    for (int ch = 0; ch < state->channels; ++ch)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state->meter, (unsigned int) ch, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }

    figures.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
    return figures;
}

LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (audio.getNumChannels() <= 0 || audio.getNumSamples() <= 0 || sampleRate <= 0.0)
        return {};

    LoudnessAccumulator accumulator (audio.getNumChannels(), sampleRate);
    accumulator.add (audio, 0, audio.getNumSamples());
    return accumulator.figures();
}

BackgroundLoudnessMeter::BackgroundLoudnessMeter (const juce::AudioBuffer<float>& sourceToMeasure, double sampleRate)
    : source (sourceToMeasure),
      accumulator (sourceToMeasure.getNumChannels(), sampleRate),
      worker ([this] { run(); })
{
}

BackgroundLoudnessMeter::~BackgroundLoudnessMeter()
{
    finish();
}

void BackgroundLoudnessMeter::samplesReady (int endSample)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        ready = juce::jmax (ready, juce::jmin (endSample, source.getNumSamples()));
    }
    readyChanged.notify_one();
}

LoudnessFigures BackgroundLoudnessMeter::finish()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        finishing = true;
    }
    readyChanged.notify_one();
    if (worker.joinable())
        worker.join();
    return accumulator.figures();
}

void BackgroundLoudnessMeter::run()
{
    // Measure in pieces of at least a second unless the end has come, so the meter
    // does not wake for every block.
    const auto minimumPiece = juce::jmin (48000, juce::jmax (1, source.getNumSamples()));
    int measured = 0;
    for (;;)
    {
        int end = 0;
        bool last = false;
        {
            std::unique_lock<std::mutex> guard (lock);
            readyChanged.wait (guard, [&] { return finishing || ready - measured >= minimumPiece; });
            end = ready;
            last = finishing;
        }
        if (end > measured)
        {
            accumulator.add (source, measured, end - measured);
            measured = end;
        }
        if (last)
        {
            // Whatever arrived between reading ready and finishing.
            int rest = 0;
            {
                const std::lock_guard<std::mutex> guard (lock);
                rest = ready;
            }
            if (rest > measured)
                accumulator.add (source, measured, rest - measured);
            return;
        }
    }
}

juce::String formatDecibels (double value, const char* unit)
{
    if (! std::isfinite (value))
        return juce::String ("-inf ") + unit;

    return juce::String (value, 1) + " " + unit;
}
} // namespace offlinehost
