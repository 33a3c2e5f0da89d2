#include "LoudnessMeasurement.h"

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <vector>

namespace offlinehost
{
namespace
{
struct StateDeleter
{
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};
} // namespace

LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoudnessFigures figures;
    const auto channels = audio.getNumChannels();
    const auto frames = audio.getNumSamples();

    if (channels <= 0 || frames <= 0 || sampleRate <= 0.0)
        return figures;

    std::unique_ptr<ebur128_state, StateDeleter> state (
        ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate),
                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));

    if (state == nullptr)
        return figures;

    // libebur128 takes interleaved frames; feed it in slices to bound the scratch size.
    constexpr int sliceFrames = 8192;
    std::vector<float> interleaved ((size_t) (sliceFrames * channels));

    for (int start = 0; start < frames; start += sliceFrames)
    {
        const auto count = std::min (sliceFrames, frames - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* source = audio.getReadPointer (ch, start);
            for (int i = 0; i < count; ++i)
                interleaved[(size_t) (i * channels + ch)] = source[i];
        }

        ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) count);
    }

    double integrated = 0.0;
    if (ebur128_loudness_global (state.get(), &integrated) == EBUR128_SUCCESS)
        figures.integratedLufs = integrated;

    double peak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state.get(), (unsigned int) ch, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }

    figures.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
    return figures;
}

juce::String formatDecibels (double value, const char* unit)
{
    if (! std::isfinite (value))
        return juce::String ("-inf ") + unit;

    return juce::String (value, 1) + " " + unit;
}
} // namespace offlinehost
