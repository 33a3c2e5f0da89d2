// The limiter's promise: once the engine has warmed up, loud programme leaves it
// with a 4x oversampled (true) peak no more than 0.1 dB above the true-peak
// ceiling, at every codec setting. The true peak is measured independently by
// libebur128.
#include "engine/core/Engine.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

using namespace tarsine;

using namespace testsignals;

namespace
{
constexpr double ceilingGain = 0.891251; // -1 dB, the default
constexpr double allowedOverDb = 0.1;
constexpr long warmUp = 8 * 48000;
constexpr long measured = 12 * 48000;

enum class Kind
{
    denseMix,
    bassBursts
};

struct CeilingCase
{
    double codec;
    Kind kind;
};

void PrintTo(const CeilingCase& c, std::ostream* os)
{
    *os << "codec " << c.codec << (c.kind == Kind::denseMix ? ", dense mix" : ", bass bursts");
}

// Noise, kicks, a bass line and bright tones, with peaks well above full scale.
struct DenseMix
{
    Noise noise { 4242u };
    void next(long n, double& left, double& right)
    {
        const double beat = static_cast<double>(n % 24000) / 48000.0;
        const double kick = std::exp(-beat * 30.0) * std::sin(2.0 * pi * 55.0 * beat * (1.0 + 2.0 * std::exp(-beat * 40.0)));
        const double bass = sine(82.4, n, 0.35) * ((n / 6000) % 2 ? 1.0 : 0.6);
        const double bright = sine(3300.0, n, 0.15) + sine(9100.0, n, 0.12) + sine(14200.0, n, 0.08);
        const double n1 = noise.next();
        const double n2 = noise.next();
        left = 2.0 * (0.9 * kick + bass + bright + 0.35 * n1);
        right = 2.0 * (0.9 * kick + 0.8 * bass + 0.6 * bright + 0.35 * (0.5 * n1 + 0.5 * n2));
    }
};

// Decaying bass notes from 45 Hz to 105 Hz under a held 55 Hz tone: long
// falling runs of the required reduction, the limiter's hardest case.
struct BassBursts
{
    void next(long n, double& left, double& right) const
    {
        const double t = static_cast<double>(n) / sampleRate;
        const double burstTime = std::fmod(t, 0.4);
        const double frequency = 45.0 + 10.0 * std::floor(std::fmod(t / 0.4, 7.0));
        const double burst = 1.5 * std::exp(-burstTime / 0.15) * std::sin(2.0 * pi * frequency * burstTime);
        left = burst + sine(55.0, n, 0.6);
        right = 0.9 * left;
    }
};

struct EburDeleter
{
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

class TruePeakCeiling : public ::testing::TestWithParam<CeilingCase>
{
};

TEST_P(TruePeakCeiling, LoudProgrammeStaysWithinATenthOfADecibelOfTheCeiling)
{
    const CeilingCase& c = GetParam();
    auto s = std::make_unique<EngineState>();
    s->codecChoice.store(c.codec);
    s->truePeakGain.store(ceilingGain);
    // The bass bursts at drive 35 dB, the dense mix at the default 25 dB.
    s->driveGain.store(c.kind == Kind::bassBursts ? 56.23413251903491 : 17.782794100389228);
    initializeEngine(*s);

    std::unique_ptr<ebur128_state, EburDeleter> meter(ebur128_init(2, 48000, EBUR128_MODE_TRUE_PEAK));
    ASSERT_TRUE(meter);

    DenseMix mix;
    BassBursts bass;
    double frame[2];
    double samplePeak = 0.0;
    for (long n = 0; n < warmUp + measured; ++n)
    {
        if (c.kind == Kind::denseMix)
            mix.next(n, s->inputL, s->inputR);
        else
            bass.next(n, s->inputL, s->inputR);
        stepEngine(*s);
        ASSERT_TRUE(std::isfinite(s->outputL) && std::isfinite(s->outputR)) << n;
        if (n < warmUp)
            continue;
        frame[0] = s->outputL;
        frame[1] = s->outputR;
        samplePeak = std::max(samplePeak, std::max(std::fabs(frame[0]), std::fabs(frame[1])));
        ASSERT_EQ(ebur128_add_frames_double(meter.get(), frame, 1), EBUR128_SUCCESS);
    }

    double truePeak = 0.0;
    for (unsigned int channel = 0; channel < 2; ++channel)
    {
        double value = 0.0;
        ASSERT_EQ(ebur128_true_peak(meter.get(), channel, &value), EBUR128_SUCCESS);
        truePeak = std::max(truePeak, value);
    }
    const double overDb = 20.0 * std::log10(truePeak / ceilingGain);
    RecordProperty("TruePeakOverCeilingDb", std::to_string(overDb));
    EXPECT_LE(overDb, allowedOverDb) << "sample peak " << 20.0 * std::log10(samplePeak / ceilingGain)
                                     << " dB relative to the ceiling";
    // And the limiter does not simply turn the programme down.
    EXPECT_GT(overDb, -3.0);
}

std::string caseName(const ::testing::TestParamInfo<CeilingCase>& info)
{
    return "Codec" + std::to_string(static_cast<int>(info.param.codec))
         + (info.param.kind == Kind::denseMix ? "DenseMix" : "BassBursts");
}

const CeilingCase ceilingCases[] = {
    { 0.0, Kind::denseMix },   { 1.0, Kind::denseMix },   { 2.0, Kind::denseMix },   { 3.0, Kind::denseMix },
    { 0.0, Kind::bassBursts }, { 1.0, Kind::bassBursts }, { 2.0, Kind::bassBursts }, { 3.0, Kind::bassBursts },
};

INSTANTIATE_TEST_SUITE_P(EveryCodec, TruePeakCeiling, ::testing::ValuesIn(ceilingCases), caseName);
} // namespace
