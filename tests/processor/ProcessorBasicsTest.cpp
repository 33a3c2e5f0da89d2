/*
 * Checks the fixed answers the processor gives a host, that latency is reported at once, which bus
 * layouts are accepted, mono pass-through and the reset of readouts by a second prepare.
 */
#include "ProcessorFixture.h"

TEST (ProcessorBasics, AnswersTheHostsFixedQuestions)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), "TarsineR7s");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    // The tail length is 0 even though the processor reports latency.
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), juce::String());
}

TEST (ProcessorBasics, ReportsLatencyOf108SamplesRightAfterConstruction)
{
    auto p = makeProcessor();
    // Latency is already 108 before any prepare.
    EXPECT_EQ (p->getLatencySamples(), 108);
}

TEST (ProcessorBasics, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set input; Set output; bool accepted; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    auto p = makeProcessor();

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        // Only equal input and output sets that are mono or stereo pass; a disabled bus on either
        // side fails.
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (ProcessorBasics, MonoLayoutPassesAudioThroughUndelayedAndShowsNoLevels)
{
    auto p = makeProcessor();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout is set before prepare so that prepare sees one channel.
    ASSERT_TRUE (p->setBusesLayout (mono));
    p->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, noiseSample (block * 256 + i));

        p->processBlock (buffer, midi);

        for (int i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), noiseSample (block * 256 + i));
    }

    // Mono leaves the readouts at -61, the value seen before any prepare.
    EXPECT_EQ (p->getPeakLevelDb (0), -61.0f);
    EXPECT_EQ (p->getRmsLevelDb (0), -61.0f);
    // The reported latency stays 108 although the mono audio is not delayed.
    EXPECT_EQ (p->getLatencySamples(), 108);
}

TEST (ProcessorBasics, SecondPrepareAtNewRateResetsHistoriesAndReadOuts)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 480);
    BlockFeeder loud { [] (int64_t i) { return squareWave (i, 1.0f); } };
    loud.run (*p, 4800);
    // The first read after prepare lets the second run fill the history, so the peak reaches 0 dB.
    p->getPeakLevelDb (0);
    loud.run (*p, 4800);
    ASSERT_NEAR (p->getPeakLevelDb (0), 0.0f, 1.0e-4f);

    p->prepareToPlay (44100.0, 441);
    // A second prepare at 44.1 kHz drops the held 0 dB to -100, not to -61.
    EXPECT_EQ (p->getPeakLevelDb (0), -100.0f);
    EXPECT_EQ (p->getRmsLevelDb (1), -100.0f);
}
