/*
 * Tests the processor's bypass. Turned on through setBypass or through the host path, it must give
 * the input delayed by 108 samples once its 2400-sample ramp is over. Turned off again, it must
 * ramp back to exactly what a processor that was never bypassed gives. setBypass must also write
 * the flag into both the atomic and the saved state.
 */
#include "ProcessorFixture.h"

namespace
{
constexpr int rampSamples = 2400; // 0.05 s at 48 kHz
constexpr int latency = 108;

// Checks that, from sample `from` on, the output equals the input 108 samples earlier, compared
// with exact float equality. `from` must be at least 108; callers pass the ramp plus one host
// block, e.g. 2400 + 512 = 2912.
void expectDelayedInput (const std::vector<float>& in, const std::vector<float>& out, size_t from)
{
    ASSERT_EQ (in.size(), out.size());

    for (size_t i = from; i < out.size(); ++i)
        ASSERT_EQ (out[i], in[i - latency]) << "sample " << i;
}
} // namespace

// Each case prepares one block size and feeds another, so a host block longer than promised
// has to come out exactly like the rest.
TEST (Bypass, OwnBypassGivesTheInputDelayedBy108SamplesAfterTheRamp)
{
    struct Case { int preparedBlock; int hostBlock; };
    const Case cases[] = { { 512, 512 }, { 480, 100 }, { 64, 1000 } };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        p->prepareToPlay (48000.0, c.preparedBlock);
        p->setBypass (true);

        BlockFeeder feeder { noiseSample, c.hostBlock };
        std::vector<float> in, out;
        // 12000 samples leave 9088 compared samples after 2912.
        feeder.run (*p, 12000, false, &in, &out);
        SCOPED_TRACE (c.hostBlock);
        expectDelayedInput (in, out, (size_t) (rampSamples + c.hostBlock));
    }
}

TEST (Bypass, HostBypassGivesTheSameDelayedDryOutput)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);

    BlockFeeder feeder { noiseSample, 256 };
    std::vector<float> in, out;
    feeder.run (*p, 12000, true, &in, &out);
    expectDelayedInput (in, out, rampSamples + 256);
}

TEST (Bypass, ClearingTheBypassRampsBackToTheProcessedSignal)
{
    auto reference = makeProcessor();
    auto toggled = makeProcessor();

    for (auto* p : { reference.get(), toggled.get() })
        p->prepareToPlay (48000.0, 480);

    BlockFeeder referenceFeeder { noiseSample, 480 };
    BlockFeeder toggledFeeder { noiseSample, 480 };
    std::vector<float> referenceOut, toggledOut;

    // Both feeders draw the same noise, so the two outputs can differ only through the bypass.
    toggled->setBypass (true);
    referenceFeeder.run (*reference, 9600, false, nullptr, &referenceOut);
    toggledFeeder.run (*toggled, 9600, false, nullptr, &toggledOut);

    toggled->setBypass (false);
    // Clearing the outputs makes index 0 the first sample after bypass is turned off.
    referenceOut.clear();
    toggledOut.clear();
    referenceFeeder.run (*reference, 9600, false, nullptr, &referenceOut);
    toggledFeeder.run (*toggled, 9600, false, nullptr, &toggledOut);

    // During the ramp the two differ; once it is over they are the same signal.
    bool differedDuringRamp = false;

    for (size_t i = 0; i < (size_t) rampSamples; ++i)
        differedDuringRamp = differedDuringRamp || toggledOut[i] != referenceOut[i];

    EXPECT_TRUE (differedDuringRamp);

    // Exact equality after the ramp means the processed path kept the same state through the
    // bypassed stretch.
    for (size_t i = (size_t) rampSamples; i < referenceOut.size(); ++i)
        ASSERT_EQ (toggledOut[i], referenceOut[i]) << "sample " << i;
}

TEST (Bypass, SetBypassMirrorsIntoTheState)
{
    auto p = makeProcessor();
    p->setBypass (true);
    EXPECT_TRUE (p->bypassed.load());
    EXPECT_TRUE ((bool) p->parameters.state.getProperty ("bypassToggle"));
    p->setBypass (false);
    EXPECT_FALSE ((bool) p->parameters.state.getProperty ("bypassToggle"));
}
