#include "offline_host/WavFiles.h"

#include "OfflineHostRun.h"

#include <limits>

// The host writes every sample the plug-in gives as it is: signed zeros, subnormals and the
// largest floats are no fault, and nothing between the file read and the file written may flush,
// clip or round them. A test plug-in that passes its input through shows it: its output file is
// its input file, byte for byte.
using namespace offlinehostrun;

namespace
{
constexpr int rate = 48000;

// One second whose samples cycle through the values a careless copy would change; the channels
// are offset, so that a swap shows too.
void writeAwkwardSamples (const juce::File& file, int channels)
{
    using limits = std::numeric_limits<float>;
    const float values[] = { -0.0f, 0.0f, limits::denorm_min(), -limits::denorm_min(), limits::min() * 0.999f,
                             -limits::min() * 0.5f, limits::min(), 1.0e-30f, 0.5f, -1.0f, limits::max(), -limits::max() };
    constexpr int count = (int) std::size (values);

    juce::AudioBuffer<float> audio (channels, rate);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < rate; ++i)
            audio.setSample (ch, i, values[(i + 5 * ch) % count]);

    juce::String error;
    ASSERT_TRUE (offlinehost::writeFloatWavFile (file.getFullPathName(), audio, rate, error)) << error;
}
} // namespace

TEST (OfflineHostSampleValues, APassThroughRenderWritesItsInputBitForBit)
{
    for (const auto channels : { 2, 1 })
        for (const auto* block : { "512", "37" }) // the last block a partial one either way
        {
            SCOPED_TRACE (juce::String (channels) + " channel(s), blocks of " + block);
            Folder folder;
            writeAwkwardSamples (folder / "in.wav", channels);

            // The bad sample the plug-in can write is put past the end, so that it writes none.
            const auto run = runShell (folder.folder, "cd \"${0%/*}\" || exit 99\nexec \"$@\" 2>\"$0\"",
                                       { TARSINE_OFFLINE_HOST, TARSINE_BAD_SAMPLE_PLUGIN_PATH, "in.wav", "out.wav",
                                         "--block", block, "--set", "Bad Frame=1000000", "--quiet" });
            ASSERT_EQ (run.exitCode, 0u) << run.err;

            juce::MemoryBlock in, out;
            ASSERT_TRUE ((folder / "in.wav").loadFileAsData (in));
            ASSERT_TRUE ((folder / "out.wav").loadFileAsData (out));
            EXPECT_EQ (out.getSize(), in.getSize());
            EXPECT_TRUE (out == in) << "the output is not the input byte for byte";
        }
}
