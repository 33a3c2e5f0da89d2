// Speed and memory of the processing engine:
//   * processBlock of the whole plug-in at 64 and 512 samples, as multiples of real time at 48 kHz;
//   * the processing core's step alone;
//   * the worst 64-sample block over 60 s of programme, as a share of its 1.33 ms budget;
//   * heap bytes taken by one processor instance.
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/core/Engine.h"
#include "engine/core/EngineState.h"

#include "BenchProgramme.h"
#include "BenchmarkMainWithJuce.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace tarsine;
using namespace benchprogramme;

namespace
{
void fillProgramme(juce::AudioBuffer<float>& buffer, long start)
{
    // A function-local static, so one generator serves every call in the process: its noise
    // sequence carries on from call to call, and only the bass, kick and tone depend on `start`
    // alone. The default sounding time of four seconds means the programme never pauses.
    static Programme programme;
    programme.fill(buffer, start);
}

// Owns one processor from createPluginFilter, set up for stereo in and out at 48 kHz with the
// given largest block. The empty MIDI buffer is passed to every processBlock call.
struct Instance
{
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    juce::MidiBuffer midi;

    explicit Instance(int blockSize)
    {
        // The channel counts, rate and block size are declared before prepareToPlay, so the
        // processor is prepared with that layout already set.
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
        // processBlock writes its output into `buffer` in place, so each iteration copies a clean
        // block back in and the stored programme stays unchanged. The copy falls inside the timed
        // loop.
        buffer.makeCopyOf(programme[static_cast<size_t>(next)], true);
        next = (next + 1) % blocksInProgramme;
        instance.processor->processBlock(buffer, instance.midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // kIsRate divides by the elapsed time, so the counter reads as seconds of audio per second of
    // run.
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(processBlockTimes)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void coreStep(benchmark::State& state)
{
    auto engine = std::make_unique<EngineState>();
    initializeEngine(*engine);
    constexpr int blockSize = EngineBlock::maxLength;
    long n = 0;
    for (auto _ : state)
    {
        // `n` keeps running across iterations, so both sines stay continuous from one block to the
        // next.
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            engine->block.inputL[i] = 0.5 * std::sin(0.01 * static_cast<double>(n));
            engine->block.inputR[i] = 0.4 * std::sin(0.013 * static_cast<double>(n));
        }
        stepEngineBlock(*engine, blockSize);
        benchmark::DoNotOptimize(engine->block.outputL[0]);
    }
    state.counters["xRealTime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(coreStep)->MinTime(3.0);

// Makes one pass through a fresh instance, so the wall time of each block can include preemption
// by other processes. Thread CPU time is kept alongside it because it leaves that preemption out.
// The budget is 64 / 48,000 s, about 1.33 ms.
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
        // 60 × 48,000 / 64 gives 45,000 blocks.
        const long blocks = static_cast<long>(60.0 * sampleRate) / blockSize;
        for (long b = 0; b < blocks; ++b)
        {
            // This uses the shared static generator, so its noise continues from whatever earlier
            // calls consumed.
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

// The heap difference spans construction and prepareToPlay at 512 samples. The instance is still
// alive when `after` is read, so its memory is counted. The size of the core state is reported
// next to it for comparison.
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
