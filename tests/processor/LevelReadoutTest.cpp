/*
 * Tests the processor's per-channel peak and RMS readouts in dB. It covers the -61 value before
 * any prepare, the readings for a full-scale square, a sine and silence, and measuring at the
 * input or the output. It also covers the linear fall and instant rise, holding still when no
 * blocks arrive or under host bypass, and RMS at a low sample rate. Each test after the first
 * builds its processor through preparedAndPrimed and feeds it stereo blocks through BlockFeeder,
 * then reads channel 0 or both channels.
 */
#include "ProcessorFixture.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

float sine (int64_t i) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / rate); }

// The first read after prepare sets how much a push may write, so the rings only fill after it.
std::unique_ptr<TarsineR7AudioProcessor> preparedAndPrimed (double sampleRate = rate, int blockSize = block)
{
    auto p = makeProcessor();
    p->prepareToPlay (sampleRate, blockSize);
    // Each channel of both readout kinds is read once here, before any audio is fed.
    p->getPeakLevelDb (0);
    p->getPeakLevelDb (1);
    p->getRmsLevelDb (0);
    p->getRmsLevelDb (1);
    return p;
}

using ReadOut = float (TarsineR7AudioProcessor::*) (int);
} // namespace

TEST (LevelReadout, GivesMinus61BeforeTheFirstPrepare)
{
    auto p = makeProcessor();
    // Never prepared, so the readouts give -61; a prepared processor fed silence reads -100
    // instead.
    EXPECT_EQ (p->getPeakLevelDb (0), -61.0f);
    EXPECT_EQ (p->getRmsLevelDb (1), -61.0f);
}

TEST (LevelReadout, MeasuresSquareSineAndSilence)
{
    struct Case { const char* name; std::function<float (int64_t)> signal; float peakDb; float rmsDb; };
    const Case cases[] = {
        { "full-scale square", [] (int64_t i) { return squareWave (i, 1.0f); }, 0.0f, 0.0f },
        { "full-scale sine", sine, 0.0f, -3.0103f },
        { "silence", [] (int64_t) { return 0.0f; }, -100.0f, -100.0f },
    };

    for (const auto& c : cases)
    {
        auto p = preparedAndPrimed();
        BlockFeeder feeder { c.signal, block };
        // 14400 samples are 0.3 s at 48 kHz, or 30 full blocks of 480.
        feeder.run (*p, 14400);

        for (int channel : { 0, 1 })
        {
            EXPECT_NEAR (p->getPeakLevelDb (channel), c.peakDb, 0.01f) << c.name;
            EXPECT_NEAR (p->getRmsLevelDb (channel), c.rmsDb, 0.01f) << c.name;
        }
    }
}

TEST (LevelReadout, MeasuresTheInputOrTheOutputAsChosen)
{
    // Bypassed and past the ramp, the output is the input delayed by 108 samples: a loud block
    // after silence is seen at the input but not yet at the output.
    struct Case { bool post; float expectedPeakDb; };
    // At the input, 0.5 reads 20·log10(0.5) = -6.0206 dB. At the output, the 64 loud samples are
    // still inside the 108-sample delay, so only silence has come out and it reads -100.
    const Case cases[] = { { false, -6.0206f }, { true, -100.0f } };

    for (const auto& c : cases)
    {
        auto p = preparedAndPrimed (rate, 64);
        p->setBypass (true);
        p->setLevelsPost (c.post);

        BlockFeeder feeder { [] (int64_t i) { return i < 4800 ? 0.0f : 0.5f; }, 64 };
        // 4800 silent samples are exactly 75 blocks of 64, so the last block is the only loud one.
        feeder.run (*p, 4800 + 64);
        EXPECT_NEAR (p->getPeakLevelDb (0), c.expectedPeakDb, 0.01f) << (c.post ? "output" : "input");
    }
}

TEST (LevelReadout, FallsLinearlyOverPointSevenSecondsAndRisesAtOnce)
{
    struct Case { const char* name; ReadOut read; bool readAtHalfTime; };
    const Case cases[] = {
        { "peak, read at 0.35 s", &TarsineR7AudioProcessor::getPeakLevelDb, true },
        { "peak, no read in between", &TarsineR7AudioProcessor::getPeakLevelDb, false },
        { "rms, read at 0.35 s", &TarsineR7AudioProcessor::getRmsLevelDb, true },
        { "rms, no read in between", &TarsineR7AudioProcessor::getRmsLevelDb, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = preparedAndPrimed();
        auto& processor = *p;
        float amplitude = 1.0f;
        BlockFeeder feeder { [&amplitude] (int64_t i) { return squareWave (i, amplitude); }, block };

        feeder.run (processor, 14400);
        ASSERT_NEAR ((processor.*c.read) (0), 0.0f, 1.0e-3f);

        amplitude = 0.1f; // -20 dB, long enough to fill the RMS window
        feeder.run (processor, 14400);
        // After 0.3 s of the -20 dB signal the readout still shows 0 dB, so the fall has not yet
        // begun.
        EXPECT_NEAR ((processor.*c.read) (0), 0.0f, 1.0e-3f);

        feeder.run (processor, 16800);
        if (c.readAtHalfTime)
        {
            // Another 0.35 s, half of 0.7 s, brings the readout to -10 dB: half of the 20 dB drop.
            EXPECT_NEAR ((processor.*c.read) (0), -10.0f, 0.01f);
        }

        feeder.run (processor, 16800);
        // The fall also ends at -20 dB when nothing was read at 0.35 s, so reads between blocks do
        // not change its course.
        EXPECT_NEAR ((processor.*c.read) (0), -20.0f, 0.01f);

        amplitude = 0.5f;
        feeder.run (processor, 14400);
        // Rising to 0.5 shows -6.0206 dB within one 0.3 s run, with no ramp up.
        EXPECT_NEAR ((processor.*c.read) (0), -6.0206f, 0.01f);
    }
}

TEST (LevelReadout, StandsStillWithoutBlocksAndDuringAHostBypass)
{
    auto p = preparedAndPrimed();
    float amplitude = 1.0f;
    BlockFeeder feeder { [&amplitude] (int64_t i) { return squareWave (i, amplitude); }, block };
    feeder.run (*p, 14400);
    ASSERT_NEAR (p->getPeakLevelDb (0), 0.0f, 1.0e-3f);

    amplitude = 0.0f;
    // Host bypass routes blocks to processBlockBypassed, so 0.2 s and then 0.35 s of silence leave
    // both readouts at 0 dB.
    feeder.run (*p, 9600, true);
    EXPECT_NEAR (p->getPeakLevelDb (0), 0.0f, 1.0e-3f);
    feeder.run (*p, 16800, true);
    EXPECT_NEAR (p->getPeakLevelDb (0), 0.0f, 1.0e-3f);
    EXPECT_NEAR (p->getRmsLevelDb (0), 0.0f, 1.0e-3f);

    // A falling ramp does not move while no blocks arrive, nor for a block of 0 samples.
    feeder.run (*p, 14400);
    // 0.3 s of silence through processBlock still reads 0 dB, as in the falling test, so any
    // movement caused by the empty block below would show.
    EXPECT_NEAR (p->getPeakLevelDb (0), 0.0f, 1.0e-3f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    EXPECT_NEAR (p->getPeakLevelDb (0), 0.0f, 1.0e-3f);
}

TEST (LevelReadout, RmsKeepsFollowingTheSignalAtLowSampleRates)
{
    // At 8 kHz a square with a half period of 4 samples is again 1 kHz; 16000 samples are 2 s.
    auto p = preparedAndPrimed (8000.0, 512);
    float amplitude = 1.0f;
    BlockFeeder feeder { [&amplitude] (int64_t i) { return squareWave (i, amplitude, 4); }, 512 };
    feeder.run (*p, 16000);
    EXPECT_NEAR (p->getRmsLevelDb (0), 0.0f, 0.01f);

    amplitude = 0.1f;
    feeder.run (*p, 16000);
    p->getRmsLevelDb (0);
    feeder.run (*p, 16000);
    // After 4 s in all of the quieter signal, with one read in between, RMS must reach -20 dB.
    EXPECT_NEAR (p->getRmsLevelDb (0), -20.0f, 0.01f);
}
