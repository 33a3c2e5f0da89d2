// The editor's gain-reduction readings over a few seconds of loud programme, against the
// readings this engine gave before its meter values were kept as gains rather than
// decibels. Only float rounding may separate the two: 1e-6 dB.
#include "engine/TarsineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// The sample rate used below is 48 kHz, the same rate the engine is prepared with, so t is real
// time in seconds.
constexpr double pi = 3.141592653589793;
constexpr int blockSize = 512;
// 300 blocks of 512 samples make 153600 samples, which at 48 kHz is 3.2 s.
constexpr int blocks = 300;    // 3.2 s
constexpr int readEvery = 20;  // blocks between the readings kept

// Bass, kicks, a bright tone and noise, louder after the first second, with a pause.
void fill(juce::AudioBuffer<float>& buffer, long start, std::uint32_t& noise)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const long n = start + i;
        const double t = static_cast<double>(n) / 48000.0;
        // The position within a half-second cycle restarts the kick twice a second.
        const double beat = std::fmod(t, 0.5);
        // A linear congruential step that wraps modulo 2^32 through unsigned overflow. The state
        // is passed by reference, so the sequence carries on across blocks and every run from seed
        // 1 gives the same noise.
        noise = noise * 1664525u + 1013904223u;
        // Maps the 32-bit state onto [-0.5, 0.5).
        const double white = static_cast<double>(noise) / 4294967296.0 - 0.5;
        // The level is 0.4 before 1 s, 1.2 up to 2.4 s, silent from 2.4 to 2.7 s, and 0.8 after
        // that.
        const double level = t < 1.0 ? 0.4 : t < 2.4 ? 1.2 : t < 2.7 ? 0.0 : 0.8;
        // A 55 Hz burst with the envelope e^(-30·beat). At 0.1 s into a beat the envelope is
        // already e^-3, about 0.05.
        const double kick = std::exp(-beat * 30.0) * std::sin(2.0 * pi * 55.0 * beat);
        const double tone = 0.3 * std::sin(2.0 * pi * 82.4 * t) + 0.2 * std::sin(2.0 * pi * 7300.0 * t);
        buffer.setSample(0, i, static_cast<float>(level * (kick + tone + 0.5 * white)));
        // The right channel uses other weights, so the two channels differ and a stereo mix-up
        // would change the readings.
        buffer.setSample(1, i, static_cast<float>(level * (0.9 * kick + 0.8 * tone + 0.4 * white)));
    }
}

// Readings of meters 0 to 5 after every 20th block, from the first on.
const float recorded[blocks / readEvery][6] = {
    { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { -23.7738972f, -8.57366753f, -16.8069191f, -24.3816452f, -0.00434164423f, 0.0f },
    { -24.800375f, -11.5577908f, -20.2206612f, -26.661068f, -0.00434164423f, 0.0f },
    { -35.2129936f, -11.7313042f, -22.4548569f, -28.4699097f, -0.00434164423f, 0.0f },
    { -34.2316704f, -12.9706707f, -23.5262299f, -29.5608902f, -0.00434164423f, 0.0f },
    { -41.0f, -21.8452148f, -31.7005634f, -37.6404152f, -0.00434371596f, 0.0f },
    { -39.385025f, -22.0900459f, -33.1707191f, -39.1652603f, -0.00434164423f, -0.0877802894f },
    { -39.0413055f, -23.4890709f, -33.5346451f, -39.1734467f, -0.00434164423f, -0.695580304f },
    { -41.0f, -23.3664284f, -33.9573669f, -39.6551514f, -0.00434164423f, -1.06669974f },
    { -41.0f, -24.5571671f, -34.2798691f, -39.8483582f, -0.00434164423f, -1.23425281f },
    { -41.0f, -24.6637421f, -34.4180603f, -40.2333031f, -0.00434164423f, -1.35001123f },
    { -41.0f, -25.0057869f, -34.6248016f, -40.4163284f, -0.00434164423f, -1.41320014f },
    { -41.0f, -24.8466568f, -34.468235f, -40.3273582f, -0.00434164423f, -1.40506577f },
    { -30.7650528f, -21.61619f, -27.5362968f, -32.6053047f, -0.00559213385f, -1.37215602f },
    { -29.9044037f, -19.3668995f, -27.6072998f, -33.2870483f, -0.00434164423f, -1.56692922f },
};

TEST(GainReductionReadings, MatchTheDecibelMetersToFloatRounding)
{
    auto engine = std::make_unique<TarsineProcessor>();
    engine->state.driveGain.store(30.0);
    engine->prepare({ 48000.0, blockSize, 2 });
    juce::AudioBuffer<float> buffer(2, blockSize);
    std::uint32_t noise = 1u;
    // With this environment variable set, the readings are printed in the table's own format
    // instead of being checked, so the table can be rebuilt. %#.9g keeps nine significant digits,
    // and the trailing f makes each one a float literal.
    const bool print = std::getenv("TARSINE_PRINT_READINGS") != nullptr;
    int reductions = 0;
    for (int b = 0; b < blocks; ++b)
    {
        fill(buffer, static_cast<long>(b) * blockSize, noise);
        engine->processStereoBlock(juce::dsp::AudioBlock<float>(buffer));
        // Only blocks 0, 20, …, 280 are read, which gives the 15 rows of the table.
        if (b % readEvery != 0)
            continue;
        for (int m = 0; m < 6; ++m)
        {
            const float reading = engine->getGainReductionDb(m);
            if (print)
                std::printf("%#.9gf,%s", static_cast<double>(reading), m == 5 ? "\n" : " ");
            else
                EXPECT_NEAR(reading, recorded[b / readEvery][m], 1e-6) << "block " << b << " meter " << m;
            // Counts readings that show real reduction: below -0.5 dB and not at the -41 value the
            // table holds when there is none. The count is kept in print mode too.
            reductions += reading < -0.5f && reading > -41.0f ? 1 : 0;
        }
    }
    // Out of 90 readings, more than 20 must show reduction, so a table of idle meters could not
    // pass.
    EXPECT_GT(reductions, 20) << "the programme must drive the meters";
}
} // namespace
