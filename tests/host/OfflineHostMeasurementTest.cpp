#include "offline_host/AudioChunkStream.h"
#include "offline_host/DemoProgramme.h"
#include "offline_host/InputStreaming.h"
#include "offline_host/LoudnessMeasurement.h"
#include "offline_host/WavFiles.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace offlinehost;

namespace
{
juce::AudioBuffer<float> stereoSine (double sampleRate, double seconds, double frequency, double peakDb)
{
    juce::AudioBuffer<float> audio (2, (int) (sampleRate * seconds));
    const auto amplitude = std::pow (10.0, peakDb / 20.0);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto value = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        audio.setSample (0, i, value);
        audio.setSample (1, i, value);
    }
    return audio;
}

// What the host printed before the measurement was split: one libebur128 state measuring the
// integrated loudness and the true peak of all channels together.
LoudnessFigures measureWithOneState (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto channels = audio.getNumChannels();
    auto* state = ebur128_init ((unsigned int) channels, (unsigned long) std::lround (rate),
                                EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * channels));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
            interleaved[(size_t) (i * channels + ch)] = audio.getSample (ch, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) audio.getNumSamples());

    LoudnessFigures figures;
    double value = 0.0, peak = 0.0;
    if (ebur128_loudness_global (state, &value) == EBUR128_SUCCESS)
        figures.integratedLufs = value;
    for (int ch = 0; ch < channels; ++ch)
        if (ebur128_true_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            peak = std::max (peak, value);
    figures.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
    ebur128_destroy (&state);
    return figures;
}

// Appends samples [0, length) of source in blocks of uneven length, some shorter than a sample
// chunk, some longer than several.
void appendInUnevenBlocks (AudioChunkStream& stream, const juce::AudioBuffer<float>& source, int length)
{
    const int blockSizes[] = { 480, 4096, 1, 777, 64, 30000 };
    juce::AudioBuffer<float> block (source.getNumChannels(), 30000);
    for (int b = 0, start = 0; start < length; ++b)
    {
        const auto count = std::min (blockSizes[b % 6], length - start);
        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, source, ch, start, count);
        stream.append (block, count);
        start += count;
    }
}

double windowRmsDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    const auto rms = std::max (audio.getRMSLevel (0, start, length), audio.getRMSLevel (1, start, length));
    return rms > 0.0f ? 20.0 * std::log10 (rms) : -200.0;
}
} // namespace

// A 1 kHz sine at -23 dBFS in both channels of a stereo file reads -23 LUFS; the measurement must
// hold across the slices it feeds to the meter and at other rates.
TEST (OfflineHostMeasurement, StereoSineAtMinus23ReadsMinus23LufsAndItsPeak)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto figures = measureLoudness (stereoSine (rate, 10.0, 1000.0, -23.0), rate);
        EXPECT_NEAR (figures.integratedLufs, -23.0, 0.1) << rate;
        EXPECT_NEAR (figures.truePeakDbtp, -23.0, 0.1) << rate;
    }
}

TEST (OfflineHostMeasurement, SilenceHasNoLoudnessAndNoPeak)
{
    juce::AudioBuffer<float> silence (2, 48000 * 3);
    silence.clear();
    const auto figures = measureLoudness (silence, 48000.0);
    EXPECT_FALSE (std::isfinite (figures.integratedLufs));
    EXPECT_FALSE (std::isfinite (figures.truePeakDbtp));
    EXPECT_EQ (formatDecibels (figures.integratedLufs, "LUFS"), "-inf LUFS");
}

// The demo has the length asked for, stays below full scale, and holds both pauses and loud passages.
TEST (OfflineHostMeasurement, DemoProgrammeHasPausesLoudPassagesAndNoClipping)
{
    constexpr double rate = 48000.0;
    const auto demo = generateDemoProgramme (rate, 30.0);
    ASSERT_EQ (demo.getNumChannels(), 2);
    ASSERT_EQ (demo.getNumSamples(), (int) (30.0 * rate));
    EXPECT_LT (demo.getMagnitude (0, demo.getNumSamples()), 1.0f);

    const auto window = (int) (0.4 * rate);
    double quietest = 0.0, loudest = -200.0;
    for (int start = 0; start + window <= demo.getNumSamples(); start += window / 2)
    {
        const auto level = windowRmsDb (demo, start, window);
        quietest = std::min (quietest, level);
        loudest = std::max (loudest, level);
    }
    EXPECT_LT (quietest, -60.0);
    EXPECT_GT (loudest, -20.0);

    const auto figures = measureLoudness (demo, rate);
    EXPECT_GT (figures.integratedLufs, -35.0);
    EXPECT_LT (figures.integratedLufs, -15.0);
}

// The measurement is split into parts that run on threads of their own (the integrated loudness,
// each channel's true peak); together they must read exactly what one libebur128 state measuring
// both reads, which is what the host printed before the split. The quarter-rate sine at 45
// degrees has samples at 0.707 but a true peak of 1.0: the true-peak parts must not fall back to
// the sample peak.
TEST (OfflineHostMeasurement, SplitMeasurementReadsExactlyWhatOneStateMeasuringBothReads)
{
    const auto demo = generateDemoProgramme (48000.0, 20.0);
    juce::AudioBuffer<float> monoDemo (1, demo.getNumSamples());
    monoDemo.copyFrom (0, 0, demo, 0, 0, demo.getNumSamples());
    juce::AudioBuffer<float> interSamplePeak (2, 44100 * 5);
    for (int i = 0; i < interSamplePeak.getNumSamples(); ++i)
    {
        interSamplePeak.setSample (0, i, (float) std::sin (juce::MathConstants<double>::halfPi * i + 0.25 * juce::MathConstants<double>::pi));
        interSamplePeak.setSample (1, i, 0.1f * interSamplePeak.getSample (0, i));
    }

    const struct
    {
        const char* name;
        const juce::AudioBuffer<float>& audio;
        double rate;
    } cases[] = { { "stereo demo", demo, 48000.0 },
                  { "mono demo", monoDemo, 48000.0 },
                  { "inter-sample peak", interSamplePeak, 44100.0 } };

    for (const auto& c : cases)
    {
        const auto reference = measureWithOneState (c.audio, c.rate);
        const auto split = measureLoudness (c.audio, c.rate);
        EXPECT_EQ (split.integratedLufs, reference.integratedLufs) << c.name;
        EXPECT_EQ (split.truePeakDbtp, reference.truePeakDbtp) << c.name;
    }

    EXPECT_NEAR (measureLoudness (interSamplePeak, 44100.0).truePeakDbtp, 0.0, 0.2);
}

// The host measures and writes the output while it is being rendered, handing it over in chunks:
// blocks of uneven length appended to the stream must reach each part of the meter whole and in
// order, reading exactly what measuring the finished buffer reads; only what was appended counts.
TEST (OfflineHostMeasurement, MeasuringTheStreamedOutputReadsTheSameAsMeasuringItAfterwards)
{
    constexpr double rate = 48000.0;
    const auto demo = generateDemoProgramme (rate, 20.0);

    for (const auto length : { demo.getNumSamples(), demo.getNumSamples() / 2 })
    {
        LoudnessMeter meter (demo.getNumChannels(), rate);
        {
            std::vector<AudioChunkStream::Consumer> parts;
            for (int part = 0; part < meter.numParts(); ++part)
                parts.push_back ([&meter, part] (const juce::AudioBuffer<float>& chunk, int frames)
                                 { meter.addToPart (part, chunk, 0, frames); });
            AudioChunkStream stream (demo.getNumChannels(), 5000, std::move (parts), 3);
            appendInUnevenBlocks (stream, demo, length);
            stream.finish();
        }

        juce::AudioBuffer<float> appended (demo.getNumChannels(), length);
        for (int ch = 0; ch < demo.getNumChannels(); ++ch)
            appended.copyFrom (ch, 0, demo, ch, 0, length);
        const auto expected = measureWithOneState (appended, rate);
        const auto streamed = meter.figures();
        EXPECT_EQ (streamed.integratedLufs, expected.integratedLufs) << length;
        EXPECT_EQ (streamed.truePeakDbtp, expected.truePeakDbtp) << length;
    }
}

// Every consumer sees every sample once and in order, however the appended blocks fall across the
// chunks, and the last chunk carries only what is left. The producer never fills a chunk that a
// consumer has not had yet: it gets at most the pool's size ahead of the slowest consumer.
TEST (OfflineHostMeasurement, ChunkStreamHandsEverySampleToEveryConsumerAndStaysWithinItsPool)
{
    constexpr int channels = 2, chunkFrames = 1000, poolChunks = 4;
    const auto demo = generateDemoProgramme (48000.0, 1.0);
    std::vector<std::vector<float>> received[2];
    std::vector<int> lengths;
    std::atomic<std::int64_t> mostAhead { 0 };
    AudioChunkStream* streamSeen = nullptr;
    std::mutex streamReady;

    auto collect = [&] (int consumer)
    {
        received[consumer].resize (channels);
        return [&, consumer] (const juce::AudioBuffer<float>& chunk, int frames)
        {
            for (int ch = 0; ch < channels; ++ch)
                received[consumer][(size_t) ch].insert (received[consumer][(size_t) ch].end(),
                                                        chunk.getReadPointer (ch), chunk.getReadPointer (ch) + frames);
            if (consumer == 0)
                lengths.push_back (frames);
        };
    };

    std::int64_t slowConsumed = 0;
    auto slow = [&] (const juce::AudioBuffer<float>&, int)
    {
        // Hold the first chunk until the producer has filled the whole pool.
        const std::lock_guard<std::mutex> guard (streamReady);
        if (slowConsumed++ == 0)
            for (int waited = 0; streamSeen->chunksHandedOver() < poolChunks && waited < 10000; ++waited)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        mostAhead = std::max<std::int64_t> (mostAhead, streamSeen->chunksHandedOver() - (slowConsumed - 1));
    };

    {
        std::unique_lock<std::mutex> guard (streamReady);
        AudioChunkStream stream (channels, chunkFrames, { collect (0), collect (1), slow }, poolChunks);
        streamSeen = &stream;
        guard.unlock();
        appendInUnevenBlocks (stream, demo, demo.getNumSamples());
        stream.finish();
    }

    for (int consumer = 0; consumer < 2; ++consumer)
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_TRUE (std::equal (received[consumer][(size_t) ch].begin(), received[consumer][(size_t) ch].end(),
                                     demo.getReadPointer (ch), demo.getReadPointer (ch) + demo.getNumSamples())
                         && received[consumer][(size_t) ch].size() == (size_t) demo.getNumSamples())
                << consumer << " " << ch;

    ASSERT_EQ (lengths.size(), (size_t) 48);
    EXPECT_EQ (lengths.back(), 48000 - 47 * chunkFrames);
    EXPECT_EQ (mostAhead.load(), poolChunks);
}

// The rendered output is written chunk by chunk while the render goes on; the file must be the
// same, byte for byte, as the one written from the whole buffer at once.
TEST (OfflineHostMeasurement, WavFileWrittenInPiecesIsTheSameAsWrittenWhole)
{
    const auto demo = generateDemoProgramme (44100.0, 3.0);
    const juce::TemporaryFile whole (".wav"), pieces (".wav");
    juce::String error;
    ASSERT_TRUE (writeFloatWavFile (whole.getFile().getFullPathName(), demo, 44100.0, error)) << error;

    {
        FloatWavWriter writer;
        ASSERT_TRUE (writer.open (pieces.getFile().getFullPathName(), demo.getNumChannels(), 44100.0, error)) << error;
        for (int start = 0; start < demo.getNumSamples(); start += 7777)
            ASSERT_TRUE (writer.write (demo, start, std::min (7777, demo.getNumSamples() - start), error)) << error;
        ASSERT_TRUE (writer.finish (error)) << error;
    }

    EXPECT_GT (whole.getFile().getSize(), (juce::int64) demo.getNumSamples() * 8);
    EXPECT_TRUE (pieces.getFile().hasIdenticalContentTo (whole.getFile()));
}

// The file is written beside its target: until it is complete the target stays as it was, byte
// for byte, and a file that is never finished leaves nothing behind.
TEST (OfflineHostMeasurement, WavFileTakesTheTargetsPlaceOnlyWhenComplete)
{
    const auto demo = generateDemoProgramme (48000.0, 1.0);
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto target = folder.getChildFile ("out.wav");
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));
    juce::String error;

    {
        FloatWavWriter unfinished;
        ASSERT_TRUE (unfinished.open (target.getFullPathName(), 2, 48000.0, error)) << error;
        ASSERT_TRUE (unfinished.write (demo, 0, demo.getNumSamples(), error)) << error;
        EXPECT_EQ (target.loadFileAsString(), "an earlier render");
    }
    EXPECT_EQ (target.loadFileAsString(), "an earlier render");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    FloatWavWriter writer;
    ASSERT_TRUE (writer.open (target.getFullPathName(), 2, 48000.0, error)) << error;
    ASSERT_TRUE (writer.write (demo, 0, demo.getNumSamples(), error)) << error;
    EXPECT_EQ (target.loadFileAsString(), "an earlier render");
    ASSERT_TRUE (writer.finish (error)) << error;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, demo.getNumSamples());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    folder.deleteRecursively();
}

namespace
{
// A 1 kHz sine with a peak of peakDb on the given channels, silence on the others.
juce::AudioBuffer<float> sineOn (int channels, std::initializer_list<int> withSound, double peakDb = -20.0)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> audio (channels, (int) (5 * rate));
    audio.clear();
    const auto amplitude = std::pow (10.0, peakDb / 20.0);
    for (const auto ch : withSound)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate)));
    return audio;
}

// The integrated loudness of a 1 kHz sine with a peak of peakDb, on channels whose weights add up
// to weightSum: a single channel of weight 1.0 reads 3.01 dB under the peak.
double sineLoudness (double peakDb, double weightSum)
{
    return peakDb - 10.0 * std::log10 (2.0) + 10.0 * std::log10 (weightSum);
}

int threadsOfThisProcess()
{
    return (int) juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}
} // namespace

// Each channel counts as its position in the channel mask says: the surround pair of a 5.1 file
// and the side pair of a 7.1 file weigh 1.41, the back pair beside a side pair (7.1's rear) and
// every other position 1.0, LFE nothing. One or two channels without a mask read exactly what
// libebur128's own map reads. A channel with no position cannot be weighed, and is refused with
// the reason, however many channels there are (libebur128 takes at most 64).
TEST (OfflineHostMeasurement, EachChannelWeighsAsItsPositionSaysAndOneWithoutAPositionIsRefused)
{
    const auto nothing = std::numeric_limits<double>::quiet_NaN(); // compare with one libebur128 state
    const struct
    {
        const char* name;
        int channels;
        juce::uint32 mask;
        std::initializer_list<int> withSound;
        double weightSum;
        const char* refusal;
    } cases[] = {
        { "mono", 1, 0, { 0 }, nothing, "" },
        { "stereo", 2, 0, { 0, 1 }, nothing, "" },
        { "stereo, left only", 2, 0, { 0 }, nothing, "" },
        { "stereo, the mask of any layout", 2, 0x80000000, { 0, 1 }, nothing, "" },
        { "stereo, front left and right", 2, 0x3, { 0, 1 }, nothing, "" },
        { "mono, the centre", 1, 0x4, { 0 }, nothing, "" },
        { "stereo, a mask of more bits than channels", 2, 0x3F, { 0, 1 }, nothing, "" },
        { "5.1 with the back pair, the surrounds", 6, 0x3F, { 4, 5 }, 2 * 1.41, "" },
        { "5.1 with the side pair, the surrounds", 6, 0x60F, { 4, 5 }, 2 * 1.41, "" },
        { "5.1, front left and LFE", 6, 0x3F, { 0, 3 }, 1.0, "" },
        { "7.1, channels 7 and 8 (the side pair)", 8, 0x63F, { 6, 7 }, 2 * 1.41, "" },
        { "7.1, the back pair", 8, 0x63F, { 4, 5 }, 2.0, "" },
        { "7.1, every channel", 8, 0x63F, { 0, 1, 2, 3, 4, 5, 6, 7 }, 5 + 2 * 1.41, "" },
        { "every position of the mask", 18, 0x3FFFF, { 6, 7, 8, 11, 17 }, 5.0, "" },
        { "8 channels, no mask", 8, 0, { 6, 7 }, 0, "channels 1 to 8 have no position (the file gives no channel mask)" },
        { "65 channels, no mask", 65, 0, { 0 }, 0, "channels 1 to 65 have no position (the file gives no channel mask)" },
        { "3 channels, the mask of any layout", 3, 0x80000000, { 0 }, 0, "channels 1 to 3 have no position (the channel mask gives none)" },
        { "6 channels, a mask of 2", 6, 0x3, { 0 }, 0, "channels 3 to 6 have no position (the channel mask gives 2)" },
        { "3 channels, a mask of 2", 3, 0x3, { 0 }, 0, "channel 3 has no position (the channel mask gives 2)" },
        { "a reserved bit", 3, 0x40003, { 0 }, 0, "channel 3 has no position (bit 18 of the channel mask names no speaker)" },
        { "any layout among others", 3, 0x80000003, { 0 }, 0, "channel 3 has no position (bit 31 of the channel mask names no speaker)" },
        { "mono, LFE", 1, 0x8, { 0 }, 0, "it holds no channel but LFE, which loudness leaves out" },
        { "stereo, LFE only", 2, 0x8, { 0 }, 0, "channel 2 has no position (the channel mask gives 1)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto audio = sineOn (c.channels, c.withSound);
        const auto figures = measureLoudness (audio, 48000.0, c.mask);
        EXPECT_EQ (figures.loudnessNotMeasured, c.refusal);
        EXPECT_NEAR (figures.truePeakDbtp, -20.0, 0.01);

        if (juce::String (c.refusal).isNotEmpty())
            EXPECT_FALSE (std::isfinite (figures.integratedLufs));
        else if (std::isnan (c.weightSum))
            EXPECT_EQ (figures.integratedLufs, measureWithOneState (audio, 48000.0).integratedLufs);
        else
            EXPECT_NEAR (figures.integratedLufs, sineLoudness (-20.0, c.weightSum), 0.01);
    }
}

// However many parts the measurement has, no more threads than the machine's cores feed them,
// each feeding its share in turn, and every part has all the audio: the loudest channel of
// many, the last, sets the true peak. Figures do not depend on how the parts are shared.
TEST (OfflineHostMeasurement, ThreadsAreBoundedByTheCoresAndEveryPartIsFed)
{
    for (const auto channels : { 64, 256 })
    {
        SCOPED_TRACE (channels);
        auto audio = sineOn (channels, { 0, channels - 1 });
        audio.applyGain (channels - 1, 0, audio.getNumSamples(), 4.0f);

        LoudnessMeter meter (channels, 48000.0);
        int mostThreads = 0;
        {
            auto consumers = meterConsumers (meter);
            EXPECT_EQ ((int) consumers.size(), measurementThreads());
            consumers.push_back ([&] (const juce::AudioBuffer<float>&, int) { mostThreads = std::max (mostThreads, threadsOfThisProcess()); });
            AudioChunkStream stream (channels, 4800, std::move (consumers), 2);
            appendInUnevenBlocks (stream, audio, audio.getNumSamples());
            stream.finish();
        }

        EXPECT_LE (mostThreads, 1 + measurementThreads() + 1);
        EXPECT_NEAR (meter.figures().truePeakDbtp, -20.0 + 20.0 * std::log10 (4.0), 0.01);
        if (channels <= 64) // as many as one libebur128 state takes
        {
            EXPECT_EQ (meter.figures().truePeakDbtp, measureWithOneState (audio, 48000.0).truePeakDbtp);
        }
    }

    const auto demo = generateDemoProgramme (48000.0, 10.0);
    const auto reference = measureWithOneState (demo, 48000.0);
    for (const auto threads : { 1, 2, 3, 8 })
    {
        const auto figures = measureLoudness (demo, 48000.0, 0, threads);
        EXPECT_EQ (figures.integratedLufs, reference.integratedLufs) << threads;
        EXPECT_EQ (figures.truePeakDbtp, reference.truePeakDbtp) << threads;
    }
}

// A NaN or an infinity would otherwise read as silence: it is measured as 0 and counted, and the
// audio itself is left as it was. Finite audio reads exactly what it read before.
TEST (OfflineHostMeasurement, NonFiniteSamplesAreMeasuredAsZeroAndCounted)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto zeros = sineOn (channels, { 0, channels - 1 });
        zeros.setSample (0, 1000, 0.0f);
        zeros.setSample (channels - 1, 70000, 0.0f);
        auto withNonFinite = zeros;
        withNonFinite.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
        withNonFinite.setSample (channels - 1, 70000, std::numeric_limits<float>::infinity());

        const auto expected = measureWithOneState (zeros, 48000.0);
        const auto figures = measureLoudness (withNonFinite, 48000.0);
        EXPECT_EQ (figures.integratedLufs, expected.integratedLufs);
        EXPECT_EQ (figures.truePeakDbtp, expected.truePeakDbtp);
        EXPECT_EQ (figures.nonFiniteSamples, 2);
        EXPECT_EQ (measureLoudness (zeros, 48000.0).nonFiniteSamples, 0);
        EXPECT_TRUE (std::isnan (withNonFinite.getSample (0, 1000)));
    }
}

// Loudness is measured over blocks of 0.4 s: audio too short for one has no loudness, which
// must not read as silence. At every length around one block, the loudness is measured exactly
// when libebur128 alone finds one in a loud sine.
TEST (OfflineHostMeasurement, AudioShorterThanOneBlockHasNoLoudness)
{
    for (const auto rate : { 11025.0, 44100.0, 48000.0 })
    {
        const auto audio = sineOn (1, { 0 });
        for (auto length = (int) (0.398 * rate); length <= (int) (0.402 * rate); ++length)
        {
            juce::AudioBuffer<float> start (1, length);
            start.copyFrom (0, 0, audio, 0, 0, length);
            const auto figures = measureLoudness (start, rate);
            const auto found = std::isfinite (measureWithOneState (start, rate).integratedLufs);
            ASSERT_EQ (figures.loudnessNotMeasured.isEmpty(), found) << rate << " " << length;
            if (! found)
            {
                ASSERT_EQ (figures.loudnessNotMeasured, "it holds " + juce::String (length) + " frames (" + juce::String (length / rate, 2)
                                                            + " s) of audio, too short for loudness, which is measured in blocks of 0.4 s ("
                                                            + juce::String (4 * ((std::lround (rate) + 5) / 10)) + " frames)");
            }
        }
    }

    juce::AudioBuffer<float> nothing (2, 0);
    EXPECT_EQ (measureLoudness (nothing, 48000.0).loudnessNotMeasured, "it holds no audio");
}

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
namespace
{
// Measures with 8 threads in little more address space than the process takes already: room
// for a thread's stack or two, not for seven. Ends the process with 3 when the measurement
// throws the system's error, 0 when it returns.
void measureWithoutRoomForItsThreads (const juce::AudioBuffer<float>& audio)
{
    const LoudnessMeter warmUp (8, 48000.0); // the allocator's first pools, outside the limit
    const auto used = juce::File ("/proc/self/statm").loadFileAsString().getLargeIntValue() * ::getpagesize();
    const rlimit limit { (rlim_t) used + (rlim_t) (24 << 20), RLIM_INFINITY };
    ::setrlimit (RLIMIT_AS, &limit);
    try
    {
        measureLoudness (audio, 48000.0, 0, 8);
    }
    catch (const std::system_error&)
    {
        std::_Exit (3);
    }
    std::_Exit (0);
}
} // namespace

// A thread that cannot start ends the measurement with the system's error, after the threads
// already started have finished; it does not end the process.
TEST (OfflineHostMeasurement, AThreadThatCannotStartIsAnErrorNotTheEndOfTheProcess)
{
    const auto audio = sineOn (8, { 0 });
    EXPECT_EXIT (measureWithoutRoomForItsThreads (audio), ::testing::ExitedWithCode (3), "");
}
#endif
