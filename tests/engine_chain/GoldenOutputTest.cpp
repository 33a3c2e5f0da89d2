// Guards the engine's exact output: any change that alters a single bit of the
// output pair or the published meters shows up here. Speed work on the core
// must keep these hashes unchanged; a deliberate change of what the engine
// computes records new ones.
//
// Each case renders a minute and a quarter of varied programme (see
// VariedProgramme.h), long enough for the freeze gate to start detecting, the
// start-up ramps to settle, the leveler to build up its reduction, the limiter to
// act on bass and hits, the bass to lead the band computers, and the integrated
// reading to fall after a loud passage.
//
// To re-record after a deliberate change: run this binary with
// --gtest_filter='GoldenOutput*'; each failing case prints its table row with
// the new hash, ready to paste into the table below.
#include "engine/core/Engine.h"
#include "engine/core/InstructionSetChoice.h"
#include "engine/core/MeterValues.h"

#include "VariedProgramme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

using namespace tarsine;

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

struct GoldenCase
{
    double codec;
    double driveGain;
    std::uint64_t expected;
};

// Drive 25 dB is the default setting; 35 dB pushes the band computers and the
// limiter much harder.
const GoldenCase goldenCases[] = {
    { 0.0, 17.782794100389228, 0x0afc4c303cb94ffeull },
    { 1.0, 17.782794100389228, 0x39e2e5bacb1ad47eull },
    { 2.0, 17.782794100389228, 0x3ec68754519d63f8ull },
    { 3.0, 17.782794100389228, 0xacb39f0363ca219cull },
    { 0.0, 56.23413251903491, 0x6b95fafdfb91717cull },
    { 1.0, 56.23413251903491, 0x6a2a6064884a0d27ull },
    { 2.0, 56.23413251903491, 0x845a0b3f74845ccdull },
    { 3.0, 56.23413251903491, 0x562c8c2498aace77ull },
};

std::uint64_t renderProgramme(double codec, double driveGain)
{
    auto s = std::make_unique<EngineState>();
    s->codecChoice.store(codec);
    s->driveGain.store(driveGain);
    initializeEngine(*s);

    testsignals::VariedProgramme programme;
    Fnv1a out;
    Fnv1a meters;
    for (long n = 0; n < testsignals::VariedProgramme::length; ++n)
    {
        // Controls moved partway, as a user would while listening.
        if (n == 21 * 48000)
        {
            s->densityAmount.store(0.9);
            s->detailAmount.store(1.0);
            s->lufsTargetGain.store(0.5);
        }
        // Density turned right down as the bass-led passage ends and back up for the bass-heavy one.
        if (n == 25 * 48000)
            s->densityAmount.store(0.1);
        if (n == 34 * 48000)
            s->densityAmount.store(0.9);
        if (n == 44 * 48000)
        {
            s->truePeakGain.store(0.7);
            s->masterOutGain.store(0.5);
        }

        const auto x = programme.next(n);
        s->inputL = x.left;
        s->inputR = x.right;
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

void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << "codec " << c.codec << ", drive gain " << c.driveGain;
}

class GoldenOutput : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(GoldenOutput, AMinuteOfVariedProgrammeReproducesTheRecordedOutputBitForBit)
{
    const GoldenCase& c = GetParam();
    const std::uint64_t hash = renderProgramme(c.codec, c.driveGain);
    char row[96];
    std::snprintf(row, sizeof row, "    { %.1f, %.17g, 0x%016llxull },", c.codec, c.driveGain,
                  static_cast<unsigned long long>(hash));
    EXPECT_EQ(hash, c.expected) << "new table row:\n" << row;
}

std::string caseName(const ::testing::TestParamInfo<GoldenCase>& info)
{
    return "Codec" + std::to_string(static_cast<int>(info.param.codec)) + "Drive"
         + (info.param.driveGain < 30.0 ? std::string("25dB") : std::string("35dB"));
}

INSTANTIATE_TEST_SUITE_P(EveryCodecAndTwoDrives, GoldenOutput, ::testing::ValuesIn(goldenCases), caseName);

// The block stages also have forms for the baseline instruction set, which a machine with
// AVX never picks by itself; they must give the same bits.
class GoldenOutputInBaselineForms : public ::testing::TestWithParam<GoldenCase>
{
protected:
    void SetUp() override { requireBaselineForms(true); }
    void TearDown() override { requireBaselineForms(false); }
};

TEST_P(GoldenOutputInBaselineForms, AMinuteOfVariedProgrammeReproducesTheRecordedOutputBitForBit)
{
    const GoldenCase& c = GetParam();
    EXPECT_EQ(renderProgramme(c.codec, c.driveGain), c.expected);
}

INSTANTIATE_TEST_SUITE_P(TwoCases, GoldenOutputInBaselineForms, ::testing::Values(goldenCases[2], goldenCases[7]),
                         caseName);
} // namespace
