// Guards the engine's exact output: any change that alters a single bit of the
// output pair or the published meters at any codec setting shows up here.
// Speed work on the core must keep these hashes unchanged; a deliberate change
// of what the engine computes records new ones.
#include "engine/core/Engine.h"
#include "engine/core/MeterValues.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
struct Fnv1a
{
    std::uint64_t hash = 1469598103934665603ull;

    void add(double value)
    {
        unsigned char bytes[sizeof(double)];
        std::memcpy(bytes, &value, sizeof(double));
        for (unsigned char b : bytes)
        {
            hash ^= b;
            hash *= 1099511628211ull;
        }
    }
};

// Three seconds of loud programme: bass and mid tones, a bright tone, noise,
// a louder middle second and a near-silent pause, with the controls moved
// partway through.
std::uint64_t runProgramme(double codec)
{
    auto s = std::make_unique<EngineState>();
    s->codecChoice.store(codec);
    initializeEngine(*s);

    testsignals::Noise noise;
    Fnv1a out;
    Fnv1a meters;
    constexpr long length = 3 * 48000;
    for (long n = 0; n < length; ++n)
    {
        if (n == 60000)
        {
            s->driveGain.store(30.0);
            s->densityAmount.store(0.9);
            s->detailAmount.store(1.0);
            s->lowsGain.store(1.6);
            s->highsGain.store(0.7);
            s->truePeakGain.store(0.7);
            s->lufsTargetGain.store(0.5);
        }
        if (n == 110000)
            s->masterOutGain.store(0.5);

        const double level = n < 48000 ? 0.5 : n < 96000 ? 0.95 : n < 120000 ? 0.0003 : 0.7;
        const double common = testsignals::sine(55.0, n, 0.6) + testsignals::sine(440.0, n, 0.3)
                            + testsignals::sine(9000.0, n, 0.15) + 0.2 * noise.next();
        s->inputL = level * common;
        s->inputR = level * (common - testsignals::sine(3100.0, n, 0.2) + 0.1 * noise.next());
        stepEngine(*s);

        out.add(s->outputL);
        out.add(s->outputR);
        for (double gain : s->bandMeterGain)
            meters.add(meterGainToDb(gain));
        meters.add(meterGainToDb(s->limiterMeterGain));
        meters.add(meterGainToDb(s->levelerMeterGain));
        meters.add(s->momentaryLoudness.load());
        meters.add(s->shortTermLoudness.load());
        meters.add(s->integratedLoudness.load());
        meters.add(s->pauseFlag.load() ? 1.0 : 0.0);
        meters.add(s->freezeFlag ? 1.0 : 0.0);
    }
    return out.hash ^ (meters.hash * 31u);
}
} // namespace

TEST(GoldenOutput, EveryCodecSettingReproducesTheRecordedOutputBitForBit)
{
    struct Case
    {
        double codec;
        std::uint64_t expected;
    };
    const Case cases[] = {
        { 0.0, 0xf5c72e1c358248ccull },
        { 1.0, 0x4e12e7c3c2f10128ull },
        { 2.0, 0x99aeafa6d8dff6eeull },
        { 3.0, 0x2f6f36e9ac61ac1full },
    };
    for (const Case& c : cases)
    {
        const std::uint64_t hash = runProgramme(c.codec);
        EXPECT_EQ(hash, c.expected) << "codec " << c.codec << " hash 0x" << std::hex << hash;
    }
}
