// Runs a few seconds of programme through the processing core alone or through the whole
// plug-in's processBlock, for bench/instructions_per_sample.sh to count instructions under
// callgrind. Prints nothing but the number of stereo samples processed.
//
//   instruction_count_driver core|plugin SECONDS [BLOCK_SIZE]
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/core/Engine.h"
#include "engine/core/EngineState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tarsine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.141592653589793;

struct Programme
{
    std::uint32_t noise = 1u;

    void next(long n, double& left, double& right)
    {
        const double t = static_cast<double>(n) / sampleRate;
        const double beat = std::fmod(t, 0.5);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise) / 4294967296.0 - 0.5;
        const double kick = std::exp(-beat * 30.0) * std::sin(2.0 * pi * 55.0 * beat);
        const double tone = 0.3 * std::sin(2.0 * pi * 82.4 * t) + 0.1 * std::sin(2.0 * pi * 5300.0 * t);
        left = kick + tone + 0.5 * white;
        right = 0.9 * kick + 0.8 * tone + 0.4 * white;
    }
};

long runCore(long samples)
{
    auto engine = std::make_unique<EngineState>();
    initializeEngine(*engine);
    Programme programme;
    for (long n = 0; n < samples; ++n)
    {
        programme.next(n, engine->inputL, engine->inputR);
        stepEngine(*engine);
    }
    return samples;
}

long runPlugin(long samples, int blockSize)
{
    std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    plugin->setPlayConfigDetails(2, 2, sampleRate, blockSize);
    plugin->prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    Programme programme;
    const long blocks = samples / blockSize;
    for (long b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            double left = 0.0;
            double right = 0.0;
            programme.next(b * blockSize + i, left, right);
            buffer.setSample(0, i, static_cast<float>(left));
            buffer.setSample(1, i, static_cast<float>(right));
        }
        plugin->processBlock(buffer, midi);
    }
    return blocks * blockSize;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "core") != 0 && std::strcmp(argv[1], "plugin") != 0))
    {
        std::fprintf(stderr, "usage: %s core|plugin SECONDS [BLOCK_SIZE]\n", argv[0]);
        return 2;
    }
    const long samples = static_cast<long>(std::atof(argv[2]) * sampleRate);
    long done = 0;
    if (std::strcmp(argv[1], "core") == 0)
    {
        done = runCore(samples);
    }
    else
    {
        juce::ScopedJuceInitialiser_GUI juce;
        done = runPlugin(samples, argc > 3 ? std::atoi(argv[3]) : 512);
    }
    std::printf("%ld\n", done);
    return 0;
}
