#include "OfflineHostRun.h"
#include "offline_host/DemoProgramme.h"
#include "offline_host/LoudnessMeasurement.h"
#include "offline_host/WavFiles.h"

// A mono file as the host renders it: the plug-in's engine runs on two channels only, so the file's
// one channel goes through the stereo layout on both sides, and the file written is mono.
using namespace offlinehostrun;

namespace
{
bool sameSamples (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    return a.getNumSamples() == b.getNumSamples()
           && std::memcmp (a.getReadPointer (channelA), b.getReadPointer (channelB), sizeof (float) * (size_t) a.getNumSamples()) == 0;
}
} // namespace

// Rendered in a mono layout, the plug-in passed the file through untouched, over the ceiling. The
// same signal on both channels of a stereo file comes out the same on both, sample for sample, and
// that is what the mono render must write.
TEST (OfflineHostMono, AMonoFileIsProcessedAsTheSameSignalOnBothChannelsAndWrittenAsMono)
{
    constexpr double rate = 48000.0;
    constexpr double ceilingDbtp = -3.0;
    Folder folder;
    const auto programme = offlinehost::generateDemoProgramme (rate, 20.0);
    juce::AudioBuffer<float> mono (1, programme.getNumSamples()), dual (2, programme.getNumSamples());
    mono.copyFrom (0, 0, programme, 0, 0, programme.getNumSamples());
    dual.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    dual.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
    juce::String error;
    ASSERT_TRUE (offlinehost::writeFloatWavFile ((folder / "mono.wav").getFullPathName(), mono, rate, error)) << error;
    ASSERT_TRUE (offlinehost::writeFloatWavFile ((folder / "dual.wav").getFullPathName(), dual, rate, error)) << error;
    ASSERT_GT (offlinehost::measureLoudness (mono, rate).truePeakDbtp, ceilingDbtp + 2.0);

    const auto render = [&] (const char* in, const char* out)
    {
        return runHost (folder.folder, { (folder / in).getFullPathName(), (folder / out).getFullPathName(),
                                         "--set", "True Peak dBFS=-3" });
    };
    const auto monoRun = render ("mono.wav", "mono-out.wav");
    const auto dualRun = render ("dual.wav", "dual-out.wav");
    ASSERT_EQ (monoRun.exitCode, 0u) << monoRun.err;
    ASSERT_EQ (dualRun.exitCode, 0u) << dualRun.err;
    EXPECT_TRUE (monoRun.out.contains ("mono.wav, 1 ch, 48000 Hz, 20.0 s")) << monoRun.out;
    EXPECT_EQ (monoRun.warningLines(), 0) << monoRun.err;

    const auto monoOut = readWav (folder / "mono-out.wav");
    const auto dualOut = readWav (folder / "dual-out.wav");
    ASSERT_EQ (monoOut.getNumChannels(), 1);
    ASSERT_EQ (monoOut.getNumSamples(), mono.getNumSamples());
    ASSERT_EQ (dualOut.getNumChannels(), 2);

    // Passed through, the file came out equal in value (a silent -0 may come out as +0).
    EXPECT_FALSE (std::equal (mono.getReadPointer (0), mono.getReadPointer (0) + mono.getNumSamples(), monoOut.getReadPointer (0)))
        << "the mono file went through unprocessed";
    EXPECT_TRUE (sameSamples (dualOut, 0, dualOut, 1));
    EXPECT_TRUE (sameSamples (monoOut, 0, dualOut, 0));

    const auto monoPeak = offlinehost::measureLoudness (monoOut, rate).truePeakDbtp;
    EXPECT_LE (monoPeak, ceilingDbtp);
    EXPECT_LE (offlinehost::measureLoudness (dualOut, rate).truePeakDbtp, ceilingDbtp);
    RecordProperty ("monoOutputTruePeakDbtp", juce::String (monoPeak, 2).toStdString());
}
