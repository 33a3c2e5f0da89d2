// Speed and memory of the processing engine:
//   * processBlock of the whole plug-in at 64 and 512 samples, as multiples of real time at 48 kHz;
//   * the processing core's step alone;
//   * the worst 64-sample block over 60 s of programme, as a share of its 1.33 ms budget;
//   * heap bytes taken by one processor instance.
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/core/Engine.h"
#include "engine/core/EngineState.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace tarsine;

namespace
{
constexpr double sampleRate = 48000.0;

// Loud, dense programme: noise, bass, kicks and bright tones.
void fillProgramme(juce::AudioBuffer<float>& buffer, long start)
{
    static std::uint32_t noiseState = 1u;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const long n = start + i;
        const double t = static_cast<double>(n) / sampleRate;
        const double beat = std::fmod(t, 0.5);
        noiseState = noiseState * 1664525u + 1013904223u;
        const double noise = static_cast<double>(noiseState) / 4294967296.0 - 0.5;
        const double kick = std::exp(-beat * 30.0) * std::sin(2.0 * M_PI * 55.0 * beat);
        const double tone = 0.3 * std::sin(2.0 * M_PI * 82.4 * t) + 0.1 * std::sin(2.0 * M_PI * 5300.0 * t);
        buffer.setSample(0, i, static_cast<float>(kick + tone + 0.5 * noise));
        buffer.setSample(1, i, static_cast<float>(0.9 * kick + 0.8 * tone + 0.4 * noise));
    }
}

struct Instance
{
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    juce::MidiBuffer midi;

    explicit Instance(int blockSize)
    {
        processor->setPlayConfigDetails(2, 2, sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    }
};

void processBlockTimes(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    Instance instance(blockSize);
    // Ten seconds of programme cycled through, so the engine sees music, not one block.
    const int blocksInProgramme = static_cast<int>(10.0 * sampleRate) / blockSize;
    std::vector<juce::AudioBuffer<float>> programme;
    for (int b = 0; b < blocksInProgramme; ++b)
    {
        programme.emplace_back(2, blockSize);
        fillProgramme(programme.back(), static_cast<long>(b) * blockSize);
    }
    juce::AudioBuffer<float> buffer(2, blockSize);
    int next = 0;
    for (auto _ : state)
    {
        buffer.makeCopyOf(programme[static_cast<size_t>(next)], true);
        next = (next + 1) % blocksInProgramme;
        instance.processor->processBlock(buffer, instance.midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(processBlockTimes)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void coreStep(benchmark::State& state)
{
    auto engine = std::make_unique<EngineState>();
    initializeEngine(*engine);
    long n = 0;
    for (auto _ : state)
    {
        engine->inputL = 0.5 * std::sin(0.01 * static_cast<double>(n));
        engine->inputR = 0.4 * std::sin(0.013 * static_cast<double>(n));
        ++n;
        stepEngine(*engine);
        benchmark::DoNotOptimize(engine->outputL);
    }
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(state.iterations()) / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(coreStep)->MinTime(3.0);

// CPU time of this thread: unlike wall time it leaves out preemption by other processes.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void worstBlockOverOneMinute(benchmark::State& state)
{
    constexpr int blockSize = 64;
    const double budget = blockSize / sampleRate;
    for (auto _ : state)
    {
        Instance instance(blockSize);
        juce::AudioBuffer<float> buffer(2, blockSize);
        double worst = 0.0;
        double worstCpu = 0.0;
        double total = 0.0;
        const long blocks = static_cast<long>(60.0 * sampleRate) / blockSize;
        for (long b = 0; b < blocks; ++b)
        {
            fillProgramme(buffer, b * blockSize);
            const double cpuStart = threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            instance.processor->processBlock(buffer, instance.midi);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            worstCpu = std::max(worstCpu, threadCpuSeconds() - cpuStart);
            worst = std::max(worst, seconds);
            total += seconds;
        }
        state.counters["worstBlockShareOfBudget"] = worst / budget;
        state.counters["worstBlockCpuShareOfBudget"] = worstCpu / budget;
        state.counters["meanBlockShareOfBudget"] = total / static_cast<double>(blocks) / budget;
    }
}
BENCHMARK(worstBlockOverOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

// Bytes in use on the heap, with the large blocks the allocator maps on their own.
std::size_t allocatedBytes()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void bytesPerInstance(benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto before = allocatedBytes();
        auto instance = std::make_unique<Instance>(512);
        const auto after = allocatedBytes();
        state.counters["heapBytesPerInstance"] = static_cast<double>(after - before);
        state.counters["engineStateBytes"] = static_cast<double>(sizeof(EngineState));
    }
}
BENCHMARK(bytesPerInstance)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
