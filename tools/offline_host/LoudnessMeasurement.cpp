#include "LoudnessMeasurement.h"

#include <ebur128.h>

#include <cmath>
#include <thread>

namespace offlinehost
{
namespace
{
// libebur128 takes interleaved frames; feed it in slices to bound the scratch size.
constexpr int sliceFrames = 8192;
} // namespace

// One libebur128 state: the integrated loudness of the given channels, or the true peak of
// one channel. The true-peak state leaves its channel out of the loudness sum, which spares
// it the weighting filter it does not need and does not touch the peak.
struct LoudnessMeter::Part
{
    Part (int channelsToMeasure, int firstChannelToMeasure, double sampleRate, int mode)
        : channels (channelsToMeasure), firstChannel (firstChannelToMeasure)
    {
        meter = ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate), mode);
        if (meter != nullptr && mode == EBUR128_MODE_TRUE_PEAK)
            ebur128_set_channel (meter, 0, EBUR128_UNUSED);
        if (channels > 1)
            interleaved.resize ((size_t) (sliceFrames * channels));
    }

    ~Part()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }

    void add (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        if (meter == nullptr || count <= 0)
            return;

        if (channels == 1)
        {
            ebur128_add_frames_float (meter, audio.getReadPointer (firstChannel, start), (size_t) count);
            return;
        }

        for (int sliceStart = start; sliceStart < start + count; sliceStart += sliceFrames)
        {
            const auto sliceCount = std::min (sliceFrames, start + count - sliceStart);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* source = audio.getReadPointer (firstChannel + ch, sliceStart);
                for (int i = 0; i < sliceCount; ++i)
                    interleaved[(size_t) (i * channels + ch)] = source[i];
            }

            ebur128_add_frames_float (meter, interleaved.data(), (size_t) sliceCount);
        }
    }

    ebur128_state* meter = nullptr;
    const int channels;
    const int firstChannel;
    std::vector<float> interleaved;
};

LoudnessMeter::LoudnessMeter (int channels, double sampleRate)
{
    if (channels <= 0 || sampleRate <= 0.0)
        return;

    parts.push_back (std::make_unique<Part> (channels, 0, sampleRate, EBUR128_MODE_I));
    for (int ch = 0; ch < channels; ++ch)
        parts.push_back (std::make_unique<Part> (1, ch, sampleRate, EBUR128_MODE_TRUE_PEAK));
}

LoudnessMeter::~LoudnessMeter() = default;

int LoudnessMeter::numParts() const
{
    return (int) parts.size();
}

void LoudnessMeter::addToPart (int part, const juce::AudioBuffer<float>& audio, int start, int count)
{
    parts[(size_t) part]->add (audio, start, count);
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures figures;
    if (parts.empty())
        return figures;

    double integrated = 0.0;
    if (parts[0]->meter != nullptr && ebur128_loudness_global (parts[0]->meter, &integrated) == EBUR128_SUCCESS)
        figures.integratedLufs = integrated;

    double peak = 0.0;
    for (size_t p = 1; p < parts.size(); ++p)
    {
        double channelPeak = 0.0;
        if (parts[p]->meter != nullptr && ebur128_true_peak (parts[p]->meter, 0, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }

    figures.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
    return figures;
}

LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (audio.getNumChannels() <= 0 || audio.getNumSamples() <= 0 || sampleRate <= 0.0)
        return {};

    LoudnessMeter meter (audio.getNumChannels(), sampleRate);
    {
        std::vector<std::thread> others;
        for (int part = 1; part < meter.numParts(); ++part)
            others.emplace_back ([&, part] { meter.addToPart (part, audio, 0, audio.getNumSamples()); });

        if (meter.numParts() > 0)
            meter.addToPart (0, audio, 0, audio.getNumSamples());

        for (auto& thread : others)
            thread.join();
    }
    return meter.figures();
}

juce::String formatDecibels (double value, const char* unit)
{
    if (! std::isfinite (value))
        return juce::String ("-inf ") + unit;

    return juce::String (value, 1) + " " + unit;
}
} // namespace offlinehost
