// Cost of the processing core alone:
//   * the core's block step (64 samples) on programme;
//   * the worst 64-sample block over 10 s of programme;
//   * the long-window read-out of the integrated loudness done within one step
//     (what the streamed read-out avoids), and its partial-sum rebuild.
#include "engine/core/Engine.h"
#include "engine/core/EngineState.h"

#include "BenchProgramme.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace tarsine;
using namespace benchprogramme;

namespace
{
std::unique_ptr<EngineState> makeEngine()
{
    auto engine = std::make_unique<EngineState>();
    initializeEngine(*engine);
    return engine;
}

void coreBlockStepOnProgramme(benchmark::State& state)
{
    constexpr int blockSize = EngineBlock::maxLength;
    auto engine = makeEngine();
    Programme programme(3.0);
    const DenormalsFlushedAsInTheProcessor flushed;
    long n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < blockSize; ++i)
            programme.next(n++, engine->block.inputL[i], engine->block.inputR[i]);
        state.ResumeTiming();
        stepEngineBlock(*engine, blockSize);
        benchmark::DoNotOptimize(engine->block.outputL[0]);
    }
    const double samples = static_cast<double>(state.iterations()) * blockSize;
    state.counters["nsPerSample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["xRealTime"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(coreBlockStepOnProgramme)->MinTime(2.0);

// The same 10 s of programme runs several times; each block's time is the least
// over the runs (the work is identical, so this drops preemption by other
// processes), and the worst block is the largest of those.
void worstBlockOverTenSeconds(benchmark::State& state)
{
    constexpr int blockSize = 64;
    constexpr int runs = 5;
    const double budget = blockSize / sampleRate;
    const long blocks = static_cast<long>(10.0 * sampleRate) / blockSize;
    const DenormalsFlushedAsInTheProcessor flushed;
    for (auto _ : state)
    {
        std::vector<double> least(static_cast<size_t>(blocks), 1e9);
        for (int run = 0; run < runs; ++run)
        {
            auto engine = makeEngine();
            Programme programme(3.0);
            long n = 0;
            for (long b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                    programme.next(n++, engine->block.inputL[i], engine->block.inputR[i]);
                const auto blockStart = std::chrono::steady_clock::now();
                stepEngineBlock(*engine, blockSize);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - blockStart).count();
                least[static_cast<size_t>(b)] = std::min(least[static_cast<size_t>(b)], seconds);
            }
            benchmark::DoNotOptimize(engine->outputL);
        }
        double worst = 0.0;
        double total = 0.0;
        for (double t : least)
        {
            worst = std::max(worst, t);
            total += t;
        }
        state.counters["worstBlockUs"] = worst * 1e6;
        state.counters["worstBlockShareOfBudget"] = worst / budget;
        state.counters["meanBlockShareOfBudget"] = total / static_cast<double>(blocks) / budget;
    }
}
BENCHMARK(worstBlockOverTenSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole read-out of 409,600 squares fed within one step, as a one-shot
// read-out would do on every 102,400th step.
void longWindowReadOutInOneStep(benchmark::State& state)
{
    auto level = std::make_unique<CoreLongWindowLevel>();
    longwindow::reset(*level);
    level->ringRuns[0].value = 0.01;
    double rms = 0.0;
    for (auto _ : state)
    {
        level->fed = 0;
        longwindow::advance(*level, 0, rms);
        benchmark::DoNotOptimize(rms);
    }
}
BENCHMARK(longWindowReadOutInOneStep)->Unit(benchmark::kMicrosecond);

// The partial-sum rebuild once per cycle: a chain of dependent additions that a
// one-shot read-out also does inside one step.
void longWindowRebuild(benchmark::State& state)
{
    auto level = std::make_unique<CoreLongWindowLevel>();
    longwindow::reset(*level);
    // A previous cycle of one run, as a steady level gives.
    level->cycleRuns[1 - level->rawCycle][0] = { 0.0001, 1 };
    level->cycleRunCount[1 - level->rawCycle] = 1;
    const int additions = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        level->rebuildIndex = additions;
        level->rebuildStop = 0;
        level->suffixRun = 0;
        longwindow::rebuildSome(*level, additions);
        benchmark::DoNotOptimize(level->suffixSum);
    }
}
// 409,648: the whole rebuild; 8,534: the most the streamed form does in one step,
// when a cycle ends 49 inputs before a read-out's last input.
BENCHMARK(longWindowRebuild)->Arg(409648)->Arg(8534)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
