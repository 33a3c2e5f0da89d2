#include "OfflineHostRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace offlinehostrun;

namespace
{
constexpr int rate = 48000;

// A 32-bit float WAV file of the given channels, WAVE_FORMAT_EXTENSIBLE with the given channel
// mask, or a plain float format chunk (no mask) when noMask.
struct FloatFile
{
    int channels = 2;
    juce::uint32 mask = 0;
    bool noMask = false;
    std::function<float (int channel, int frame)> sample;
    double seconds = 5.0;
};

void writeFloatFile (const juce::File& file, const FloatFile& spec)
{
    const auto frames = (int) (rate * spec.seconds);
    const auto blockAlign = 4 * spec.channels;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 8 + (spec.noMask ? 16 : 40) + 8 + frames * blockAlign));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (spec.noMask ? 16 : 40);
    out.writeShort ((short) (spec.noMask ? 3 : 0xFFFE));
    out.writeShort ((short) spec.channels);
    out.writeInt (rate);
    out.writeInt (rate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort (32);
    if (! spec.noMask)
    {
        out.writeShort (22);
        out.writeShort (32);
        out.writeInt ((int) spec.mask);
        out.writeShort (3); // float
        out.write ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    }
    out.write ("data", 4);
    out.writeInt (frames * blockAlign);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < spec.channels; ++ch)
            out.writeFloat (spec.sample (ch, i));
    file.replaceWithData (out.getData(), out.getDataSize());
}

// A 1 kHz sine with a peak of -20 dBFS.
float sine (int frame)
{
    return (float) (0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * frame / rate));
}

std::function<float (int, int)> sineOn (std::initializer_list<int> channels)
{
    const std::vector<int> withSound (channels);
    return [withSound] (int channel, int frame)
    { return std::find (withSound.begin(), withSound.end(), channel) != withSound.end() ? sine (frame) : 0.0f; };
}

// The row of the output that starts with the label, without the label.
juce::String row (const HostRun& run, const char* label)
{
    for (const auto& line : juce::StringArray::fromLines (run.out))
        if (line.startsWith (label))
            return line.substring ((int) strlen (label)).trim();
    return {};
}

juce::String fileRow (const HostRun& run)
{
    return row (run, "file");
}
} // namespace

// Each channel counts as its position in the channel mask says: the side and 5.1 surround pairs
// weigh 1.41 (+1.5 dB), the front channels, and the back pair of a 7.1 file, 1.0, and LFE not at
// all. A 1 kHz sine at -20 dBFS reads -23.0 LUFS in one channel of weight 1.0, -20.0 in two,
// and -18.5 in a pair that weighs 1.41.
TEST (OfflineHostMeasureFiles, EachChannelCountsAsItsPositionInTheChannelMaskSays)
{
    Folder folder;
    const struct
    {
        const char* name;
        FloatFile file;
        const char* expected;
    } cases[] = {
        { "7.1, sound on channels 7 and 8 (the side pair)", { 8, 0x63F, false, sineOn ({ 6, 7 }) }, "-18.5 LUFS      -20.0 dBTP" },
        { "5.1 with the back pair, sound on the surrounds", { 6, 0x3F, false, sineOn ({ 4, 5 }) }, "-18.5 LUFS      -20.0 dBTP" },
        { "5.1 with the side pair, sound on the surrounds", { 6, 0x60F, false, sineOn ({ 4, 5 }) }, "-18.5 LUFS      -20.0 dBTP" },
        { "7.1, sound on the back pair", { 8, 0x63F, false, sineOn ({ 4, 5 }) }, "-20.0 LUFS      -20.0 dBTP" },
        { "5.1, sound on front left and LFE", { 6, 0x3F, false, sineOn ({ 0, 3 }) }, "-23.0 LUFS      -20.0 dBTP" },
        { "stereo without a mask", { 2, 0, true, sineOn ({ 0, 1 }) }, "-20.0 LUFS      -20.0 dBTP" },
        { "mono, the centre", { 1, 0x4, false, sineOn ({ 0 }) }, "-23.0 LUFS      -20.0 dBTP" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFloatFile (folder / "in.wav", c.file);
        const auto run = runMeasure (folder.folder, folder / "in.wav");
        EXPECT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (fileRow (run), juce::String (c.expected)) << run.out;
        EXPECT_EQ (run.err, "");
    }
}

// A channel without a position cannot be weighed, and less than one 0.4 s block of audio has no
// loudness: the loudness is refused with the reason, and no figure is printed.
TEST (OfflineHostMeasureFiles, RefusesTheLoudnessOfChannelsWithoutAPosition)
{
    Folder folder;
    const struct
    {
        const char* name;
        FloatFile file;
        const char* reason;
    } cases[] = {
        { "8 channels, no mask", { 8, 0, true, sineOn ({ 6, 7 }) }, "channels 1 to 8 have no position (the file gives no channel mask)" },
        { "65 channels, no mask", { 65, 0, true, sineOn ({ 0 }) }, "channels 1 to 65 have no position (the file gives no channel mask)" },
        { "6 channels, a mask of 2", { 6, 0x3, false, sineOn ({ 0 }) }, "channels 3 to 6 have no position (the channel mask gives 2)" },
        { "3 channels, a mask of 2", { 3, 0x3, false, sineOn ({ 0 }) }, "channel 3 has no position (the channel mask gives 2)" },
        { "a reserved bit", { 3, 0x40003, false, sineOn ({ 0 }) }, "channel 3 has no position (bit 18 of the channel mask names no speaker)" },
        { "mono, LFE", { 1, 0x8, false, sineOn ({ 0 }) }, "it holds no channel but LFE, which loudness leaves out" },
        { "0.3 s", { 2, 0, true, sineOn ({ 0, 1 }), 0.3 }, "it holds 14400 frames (0.30 s) of audio, too short for loudness, which is measured in blocks of 0.4 s (19200 frames)" },
        { "no audio", { 2, 0, true, sineOn ({ 0, 1 }), 0.0 }, "it holds no audio" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFloatFile (folder / "in.wav", c.file);
        const auto run = runMeasure (folder.folder, folder / "in.wav");
        EXPECT_EQ (run.exitCode, 2u) << run.out;
        EXPECT_EQ (run.err, "error: cannot measure the loudness of " + (folder / "in.wav").getFullPathName() + ": " + c.reason + "\n");
        EXPECT_EQ (run.out, juce::String());
    }
}

// A NaN or an infinity in the input is left out of the measurement, as if it were 0, and one
// warning line counts them: the figures are those of the same file with 0 in their place.
TEST (OfflineHostMeasureFiles, NonFiniteSamplesAreCountedAndLeftOut)
{
    Folder folder;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto with = [] (float value) {
        return [value] (int channel, int frame) { return (channel == 0 && frame == 1000) || (channel == 1 && frame == 70000) ? value : sine (frame); };
    };

    writeFloatFile (folder / "zeros.wav", { 2, 0, true, with (0.0f) });
    const auto zeros = runMeasure (folder.folder, folder / "zeros.wav");
    ASSERT_EQ (zeros.exitCode, 0u) << zeros.err;

    for (const auto value : { nan, inf, -inf })
    {
        SCOPED_TRACE (value);
        writeFloatFile (folder / "in.wav", { 2, 0, true, with (value) });
        const auto run = runMeasure (folder.folder, folder / "in.wav");
        EXPECT_EQ (run.exitCode, 0u) << run.err;
        EXPECT_EQ (run.out, zeros.out);
        EXPECT_EQ (run.err, "warning: " + (folder / "in.wav").getFullPathName()
                                + ": the input holds 2 non-finite samples (NaN or infinite); measured without them\n");
    }
}

// A render measures its input as --measure does: non-finite samples are counted and left out of
// the input's figures (the plug-in still gets them as they are), and a stereo file whose mask
// positions one channel has its loudness shown as not measured, with the reason, in place of a
// figure.
TEST (OfflineHostMeasureFiles, ARenderMeasuresItsInputAsMeasureDoes)
{
    Folder folder;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto with = [] (float value) {
        return [value] (int channel, int frame) { return channel == 1 && frame == 70000 ? value : sine (frame); };
    };
    const auto render = [&] (const char* name)
    { return runHost (folder.folder, { (folder / name).getFullPathName(), (folder / "out.wav").getFullPathName() }); };

    writeFloatFile (folder / "zeros.wav", { 2, 0, true, with (0.0f) });
    const auto zeros = render ("zeros.wav");
    ASSERT_EQ (zeros.exitCode, 0u) << zeros.err;
    EXPECT_TRUE (row (zeros, "input ").endsWith ("dBTP")) << zeros.out;

    writeFloatFile (folder / "nan.wav", { 2, 0, true, with (nan) });
    const auto withNan = render ("nan.wav");
    EXPECT_EQ (row (withNan, "input "), row (zeros, "input ")) << withNan.out;
    EXPECT_TRUE (withNan.err.contains ("warning: " + (folder / "nan.wav").getFullPathName()
                                       + ": the input holds 1 non-finite sample (NaN or infinite); measured without it\n"))
        << withNan.err;

    writeFloatFile (folder / "centre.wav", { 2, 0x4, false, with (0.0f) });
    const auto centre = render ("centre.wav");
    EXPECT_EQ (centre.exitCode, 0u) << centre.err;
    EXPECT_EQ (row (centre, "input "), "not measured    -19.1 dBTP - channel 2 has no position (the channel mask gives 1)")
        << centre.out;
    EXPECT_EQ (row (centre, "output "), row (zeros, "output "));
}
