// Speed and memory of the plug-in as a host sees it: the built VST3 bundle is loaded through
// the framework's VST3 hosting code, and its processBlock is timed at 48 kHz stereo.
//   * real-time factor at 512 and at 64 samples per block;
//   * the worst 64-sample block over 60 s of programme, as a share of its 1.33 ms budget;
//   * heap bytes taken by one more instance once the bundle is loaded.
#include "offline_host/HostedPlugin.h"

#include "BenchProgramme.h"
#include "BenchmarkMainWithJuce.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace benchprogramme;

namespace
{
// TARSINE_VST3_BUNDLE names another bundle to load, e.g. a copy of an earlier build for an A/B
// comparison on the same binary of this benchmark.
juce::File pluginBundle()
{
    const char* other = std::getenv("TARSINE_VST3_BUNDLE");
    return juce::File(other != nullptr && *other != 0 ? juce::String(other) : juce::String(TARSINE_VST3_PATH));
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(int blockSize)
{
    juce::String error;
    auto plugin = offlinehost::loadVst3Plugin(pluginBundle(), sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        std::abort();
    }
    if (! offlinehost::useStereoLayoutFor(*plugin, 2, error))
    {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        std::abort();
    }
    plugin->setNonRealtime(false);
    plugin->prepareToPlay(sampleRate, blockSize);
    offlinehost::pumpMessageLoop(20);
    return plugin;
}

void processBlockThroughVst3(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    auto plugin = loadPlugin(blockSize);
    juce::MidiBuffer midi;

    // Twenty seconds of programme cycled through, so the engine sees music, not one block,
    // and the long loudness window is read out several times.
    const int blocksInProgramme = static_cast<int>(20.0 * sampleRate) / blockSize;
    std::vector<juce::AudioBuffer<float>> programme;
    Programme source(3.5);
    for (int b = 0; b < blocksInProgramme; ++b)
    {
        programme.emplace_back(2, blockSize);
        source.fill(programme.back(), static_cast<long>(b) * blockSize);
    }
    juce::AudioBuffer<float> buffer(2, blockSize);
    int next = 0;
    for (auto _ : state)
    {
        buffer.makeCopyOf(programme[static_cast<size_t>(next)], true);
        next = (next + 1) % blocksInProgramme;
        plugin->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    plugin->releaseResources();
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(processBlockThroughVst3)->Arg(512)->Arg(64)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

// The same minute of programme runs three times through a fresh instance; each block's time
// is the least over the runs (the work is identical, so this drops preemption by other
// processes on a shared machine), and the worst block is the largest of those.
void worst64SampleBlockOverOneMinute(benchmark::State& state)
{
    constexpr int blockSize = 64;
    constexpr int runs = 3;
    const double budget = blockSize / sampleRate;
    const long blocks = static_cast<long>(60.0 * sampleRate) / blockSize;
    for (auto _ : state)
    {
        std::vector<double> leastWall(static_cast<size_t>(blocks), 1e9);
        std::vector<double> leastCpu(static_cast<size_t>(blocks), 1e9);
        for (int run = 0; run < runs; ++run)
        {
            auto plugin = loadPlugin(blockSize);
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer(2, blockSize);
            Programme source(3.5);
            for (long b = 0; b < blocks; ++b)
            {
                source.fill(buffer, b * blockSize);
                const double cpuStart = threadCpuSeconds();
                const auto start = std::chrono::steady_clock::now();
                plugin->processBlock(buffer, midi);
                const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const double cpu = threadCpuSeconds() - cpuStart;
                auto& w = leastWall[static_cast<size_t>(b)];
                auto& c = leastCpu[static_cast<size_t>(b)];
                w = std::min(w, wall);
                c = std::min(c, cpu);
            }
            plugin->releaseResources();
        }
        double worstWall = 0.0;
        double worstCpu = 0.0;
        double total = 0.0;
        for (size_t b = 0; b < leastWall.size(); ++b)
        {
            worstWall = std::max(worstWall, leastWall[b]);
            worstCpu = std::max(worstCpu, leastCpu[b]);
            total += leastWall[b];
        }
        state.counters["worstBlockShareOfBudget"] = worstWall / budget;
        state.counters["worstBlockCpuShareOfBudget"] = worstCpu / budget;
        state.counters["meanBlockShareOfBudget"] = total / static_cast<double>(blocks) / budget;
    }
}
BENCHMARK(worst64SampleBlockOverOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

void heapBytesPerInstance(benchmark::State& state)
{
    // The first instance also pays for loading the bundle; the second shows one instance alone.
    auto first = loadPlugin(512);
    for (auto _ : state)
    {
        const auto before = allocatedBytes();
        auto second = loadPlugin(512);
        const auto after = allocatedBytes();
        state.counters["heapBytesPerInstance"] = static_cast<double>(after - before);
        second->releaseResources();
    }
    first->releaseResources();
}
BENCHMARK(heapBytesPerInstance)->Iterations(1);
} // namespace
