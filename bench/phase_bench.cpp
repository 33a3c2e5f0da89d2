// Where the core's time goes: 20 s of programme in blocks of 64 samples, each phase of the
// block step timed on its own (thread CPU time, the least of several runs per phase), and
// the whole block step for comparison. Denormals are flushed to zero, as in the processor.
#include "engine/core/Engine.h"
#include "engine/core/EnginePhases.h"
#include "engine/core/EngineState.h"

#include "BenchProgramme.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tarsine;
using namespace benchprogramme;

namespace
{
// One block is the core's largest block length. `programmeBlocks` is the 960,000 samples of 20 s
// divided by it and rounded down.
constexpr int blockLength = EngineBlock::maxLength;
constexpr long programmeBlocks = static_cast<long>(20.0 * sampleRate) / blockLength;

using Phase = void (*)(EngineState&, int);
// Pairs each phase function with the counter name its time is reported under.
struct NamedPhase
{
    const char* name;
    Phase step;
};
// Every block runs the phases in this order, with finishBlock timed like the others, so together
// they make up one block step.
const NamedPhase phases[] = {
    { "sources", stepSourcesPhase },         { "head", stepHeadPhase },
    { "bands", stepBandPhase },              { "conditioning", stepConditioningPhase },
    { "limiter", stepLimiterPhase },         { "output", stepOutputPhase },
    { "loudness", stepLoudnessPhase },       { "finish", finishBlock },
};
// Taken from the table itself, so adding an entry needs no other change; here it is 8.
constexpr int numPhases = static_cast<int>(sizeof(phases) / sizeof(phases[0]));

// The input blocks are generated once up front so that producing them is never timed. The
// programme sounds for 3.5 of every 4 seconds.
std::vector<EngineBlock> makeProgramme()
{
    std::vector<EngineBlock> blocks(static_cast<size_t>(programmeBlocks));
    Programme source(3.5);
    long n = 0;
    for (EngineBlock& block : blocks)
        for (int i = 0; i < blockLength; ++i)
            source.next(n++, block.inputL[i], block.inputR[i]);
    return blocks;
}

void phasesOfTheBlockStep(benchmark::State& state)
{
    const std::vector<EngineBlock> programme = makeProgramme();
    const DenormalsFlushedAsInTheProcessor flushed;
    // Starts far above any real total so the first iteration always replaces it. It persists
    // across iterations to hold each phase's least total.
    std::vector<double> least(numPhases, 1e30);
    for (auto _ : state)
    {
        // A fresh, initialised engine per iteration makes every run see the same sequence of
        // states, which keeps the least-of-runs comparison fair.
        auto engine = std::make_unique<EngineState>();
        initializeEngine(*engine);
        std::vector<double> total(numPhases, 0.0);
        for (const EngineBlock& input : programme)
        {
            // The input is copied outside the timed region, so only the phase calls themselves are
            // measured.
            std::copy(std::begin(input.inputL), std::end(input.inputL), engine->block.inputL);
            std::copy(std::begin(input.inputR), std::end(input.inputR), engine->block.inputR);
            for (int p = 0; p < numPhases; ++p)
            {
                const double start = threadCpuSeconds();
                phases[p].step(*engine, blockLength);
                // Each phase's nanoseconds add up over the whole programme. The cost of the two
                // clock reads is included in every phase.
                total[static_cast<size_t>(p)] += (threadCpuSeconds() - start) * 1e9;
            }
        }
        // The minimum is taken per phase independently, so the sum below may combine phases from
        // different runs.
        for (int p = 0; p < numPhases; ++p)
            least[static_cast<size_t>(p)] = std::min(least[static_cast<size_t>(p)], total[static_cast<size_t>(p)]);
    }
    const double samples = static_cast<double>(programmeBlocks * blockLength);
    double sum = 0.0;
    for (int p = 0; p < numPhases; ++p)
    {
        // Each counter is nanoseconds per stereo sample: the phase's least total divided by the
        // samples in the programme.
        state.counters[phases[p].name] = least[static_cast<size_t>(p)] / samples;
        sum += least[static_cast<size_t>(p)];
    }
    state.counters["allNsPerSample"] = sum / samples;
    // Seconds of audio per CPU second; for example, 20 s of programme costing 0.2 s in total reads
    // 100.
    state.counters["xRealTime"] = samples / sampleRate / (sum * 1e-9);
}
BENCHMARK(phasesOfTheBlockStep)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
