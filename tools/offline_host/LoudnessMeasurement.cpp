#include "LoudnessMeasurement.h"
#include "ChannelWeights.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

namespace offlinehost
{
namespace
{
// libebur128 takes interleaved frames; feed it in slices to bound the scratch size.
constexpr int sliceFrames = 8192;

// One channel that holds NaN or infinite samples is fed in pieces this long, copied with 0 in
// their place.
constexpr int cleanPieceFrames = 1024;

// Integrated loudness is measured over blocks of 0.4 s: libebur128 takes 100 ms as a whole
// number of frames, rounded, and measures its first block after four of them. Less audio than
// that has no loudness, which is not silence.
juce::int64 framesInFirstBlock (double sampleRate)
{
    return 4 * ((std::lround (sampleRate) + 5) / 10);
}

// In frames, which show how far short it falls where seconds rounded would not (0.39998 s).
juce::String tooShortForLoudness (juce::int64 frames, double sampleRate)
{
    return "it holds " + juce::String (frames) + " frames (" + juce::String ((double) frames / sampleRate, 2)
           + " s) of audio, too short for loudness, which is measured in blocks of 0.4 s ("
           + juce::String (framesInFirstBlock (sampleRate)) + " frames)";
}

int countNonFinite (const float* samples, int count)
{
    int found = 0;
    for (int i = 0; i < count; ++i)
        found += std::isfinite (samples[i]) ? 0 : 1;
    return found;
}

// Joins every thread started, also when starting one of them failed: a thread still joinable
// when destroyed would end the process.
struct JoinAll
{
    ~JoinAll()
    {
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    std::vector<std::thread>& threads;
};
} // namespace

// One libebur128 state: the integrated loudness of the given channels, or the true peak of
// one channel. The true-peak state leaves its channel out of the loudness sum, which spares
// it the weighting filter it does not need and does not touch the peak.
struct LoudnessMeter::Part
{
    Part (int channelsToMeasure, int firstChannelToMeasure, double sampleRate, int mode, const std::vector<int>& types)
        : channels (channelsToMeasure), firstChannel (firstChannelToMeasure),
          countsNonFinite (mode == EBUR128_MODE_TRUE_PEAK)
    {
        meter = ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate), mode);
        if (meter == nullptr)
            throw std::bad_alloc();

        if (mode == EBUR128_MODE_TRUE_PEAK)
            ebur128_set_channel (meter, 0, EBUR128_UNUSED);

        for (size_t ch = 0; ch < types.size(); ++ch)
            ebur128_set_channel (meter, (unsigned int) ch, types[ch]);

        if (channels > 1)
            interleaved.resize ((size_t) (sliceFrames * channels));
        else
            interleaved.resize ((size_t) cleanPieceFrames);
    }

    ~Part() { ebur128_destroy (&meter); }

    void add (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        if (count <= 0)
            return;

        framesFed += count;

        if (channels == 1)
        {
            addOneChannel (audio.getReadPointer (firstChannel, start), count);
            return;
        }

        for (int sliceStart = start; sliceStart < start + count; sliceStart += sliceFrames)
        {
            const auto sliceCount = std::min (sliceFrames, start + count - sliceStart);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* source = audio.getReadPointer (firstChannel + ch, sliceStart);
                for (int i = 0; i < sliceCount; ++i)
                    interleaved[(size_t) (i * channels + ch)] = std::isfinite (source[i]) ? source[i] : 0.0f;
            }

            ebur128_add_frames_float (meter, interleaved.data(), (size_t) sliceCount);
        }
    }

    // The samples go to libebur128 as they are unless some are not finite.
    void addOneChannel (const float* source, int count)
    {
        const auto found = countNonFinite (source, count);
        if (found == 0)
        {
            ebur128_add_frames_float (meter, source, (size_t) count);
            return;
        }

        if (countsNonFinite)
            nonFinite += found;

        for (int pieceStart = 0; pieceStart < count; pieceStart += cleanPieceFrames)
        {
            const auto pieceCount = std::min (cleanPieceFrames, count - pieceStart);
            for (int i = 0; i < pieceCount; ++i)
            {
                const auto value = source[pieceStart + i];
                interleaved[(size_t) i] = std::isfinite (value) ? value : 0.0f;
            }
            ebur128_add_frames_float (meter, interleaved.data(), (size_t) pieceCount);
        }
    }

    ebur128_state* meter = nullptr;
    const int channels;
    const int firstChannel;
    const bool countsNonFinite; // each channel's samples are counted once, by its true-peak part
    juce::int64 nonFinite = 0;
    juce::int64 framesFed = 0;
    std::vector<float> interleaved;
};

LoudnessMeter::LoudnessMeter (int channels, double sampleRate, juce::uint32 channelMask) : rate (sampleRate)
{
    if (channels <= 0 || sampleRate <= 0.0)
        return;

    const auto weighing = loudnessChannels (channels, channelMask);
    refusal = weighing.refusal;
    measuresLoudness = refusal.isEmpty();

    if (measuresLoudness)
        parts.push_back (std::make_unique<Part> (channels, 0, sampleRate, EBUR128_MODE_I, weighing.types));
    for (int ch = 0; ch < channels; ++ch)
        parts.push_back (std::make_unique<Part> (1, ch, sampleRate, EBUR128_MODE_TRUE_PEAK, std::vector<int>()));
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

void LoudnessMeter::addToParts (int first, int step, const juce::AudioBuffer<float>& audio, int start, int count)
{
    for (int part = first; part < numParts(); part += step)
        addToPart (part, audio, start, count);
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures figures;
    figures.loudnessNotMeasured = refusal;

    double integrated = 0.0;
    if (measuresLoudness && parts[0]->framesFed < framesInFirstBlock (rate))
        figures.loudnessNotMeasured = parts[0]->framesFed == 0
                                          ? juce::String ("it holds no audio")
                                          : tooShortForLoudness (parts[0]->framesFed, rate);
    else if (measuresLoudness && ebur128_loudness_global (parts[0]->meter, &integrated) == EBUR128_SUCCESS)
        figures.integratedLufs = integrated;

    double peak = 0.0, samplePeak = 0.0;
    for (size_t p = measuresLoudness ? 1 : 0; p < parts.size(); ++p)
    {
        // Every sample fed is finite, so a true peak that is not is the oversampling's overflow.
        double channelPeak = 0.0, channelSamplePeak = 0.0;
        if (ebur128_true_peak (parts[p]->meter, 0, &channelPeak) == EBUR128_SUCCESS)
        {
            if (std::isfinite (channelPeak))
                peak = std::max (peak, channelPeak);
            else
                figures.truePeakOverflowed = true;
        }
        if (ebur128_sample_peak (parts[p]->meter, 0, &channelSamplePeak) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, channelSamplePeak);
        figures.nonFiniteSamples += parts[p]->nonFinite;
    }

    const auto decibels = [] (double linear) { return linear > 0.0 ? 20.0 * std::log10 (linear) : -HUGE_VAL; };
    figures.truePeakDbtp = figures.truePeakOverflowed ? HUGE_VAL : decibels (peak);
    figures.samplePeakDbfs = decibels (samplePeak);
    figures.frames = parts.empty() ? 0 : parts[0]->framesFed;
    return figures;
}

int measurementThreads()
{
    return (int) std::max (1u, std::thread::hardware_concurrency());
}

LoudnessFigures measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate, juce::uint32 channelMask,
                                 int threads)
{
    LoudnessMeter meter (audio.getNumChannels(), sampleRate, channelMask);
    const auto frames = audio.getNumSamples();
    const auto sharing = std::min (meter.numParts(), std::max (1, threads));

    if (frames > 0 && sharing > 0)
    {
        std::vector<std::thread> others;
        const JoinAll joinAll { others };
        for (int first = 1; first < sharing; ++first)
            others.emplace_back ([&meter, &audio, first, sharing, frames] { meter.addToParts (first, sharing, audio, 0, frames); });

        meter.addToParts (0, sharing, audio, 0, frames);
    }
    return meter.figures();
}

juce::String formatDecibels (double value, const char* unit)
{
    if (! std::isfinite (value))
        return juce::String (value > 0.0 ? "+inf " : "-inf ") + unit;

    return juce::String (value, 1) + " " + unit;
}
} // namespace offlinehost
