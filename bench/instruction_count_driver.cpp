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

#include "BenchProgramme.h"

using namespace tarsine;
using namespace benchprogramme;

namespace
{
// Processes whole blocks only, so any remainder shorter than one block is left out. It returns the
// number of samples actually stepped, `blocks` × `blockSize`.
long runCore(long samples)
{
    auto engine = std::make_unique<EngineState>();
    initializeEngine(*engine);
    Programme programme;
    constexpr int blockSize = EngineBlock::maxLength;
    const long blocks = samples / blockSize;
    long n = 0;
    for (long b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            programme.next(n++, engine->block.inputL[i], engine->block.inputR[i]);
        stepEngineBlock(*engine, blockSize);
    }
    return n;
}

// Refills the same buffer from the programme before every block, which overwrites the previous
// block's output. The sample index `b` × `blockSize` + `i` keeps the programme continuous across
// blocks.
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
    // Both the mode and SECONDS are required. Any other mode prints the usage line and exits with
    // status 2.
    if (argc < 3 || (std::strcmp(argv[1], "core") != 0 && std::strcmp(argv[1], "plugin") != 0))
    {
        std::fprintf(stderr, "usage: %s core|plugin SECONDS [BLOCK_SIZE]\n", argv[0]);
        return 2;
    }
    // For example, "2.5" gives 120,000 samples. atof returns 0 for a non-numeric argument, which
    // processes nothing and prints 0.
    const long samples = static_cast<long>(std::atof(argv[2]) * sampleRate);
    long done = 0;
    if (std::strcmp(argv[1], "core") == 0)
    {
        done = runCore(samples);
    }
    else
    {
        // The framework is initialised only on the plug-in path, so the core count carries none of
        // its start-up work.
        juce::ScopedJuceInitialiser_GUI juce;
        // BLOCK_SIZE defaults to 512 when it is not given.
        done = runPlugin(samples, argc > 3 ? std::atoi(argv[3]) : 512);
    }
    // Only the sample count reaches stdout, so a caller can divide an instruction total by it
    // directly.
    std::printf("%ld\n", done);
    return 0;
}
