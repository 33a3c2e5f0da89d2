#pragma once

// What every benchmark shares: the programme it feeds, the time and memory it reads.
#include <malloc.h>
#include <time.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace benchprogramme
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.141592653589793;

// Loud, dense programme: bass, kicks on the half second, a bright tone and noise. It sounds for
// the first `soundingSeconds` of every four seconds and pauses for the rest (4: no pause).
class Programme
{
public:
    explicit Programme(double soundingSecondsOfFour = 4.0) : soundingSeconds(soundingSecondsOfFour) {}

    void next(long n, double& left, double& right)
    {
        const double t = static_cast<double>(n) / sampleRate;
        const double beat = std::fmod(t, 0.5);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise) / 4294967296.0 - 0.5;
        const double kick = std::exp(-beat * 30.0) * std::sin(2.0 * pi * 55.0 * beat);
        const double tone = 0.3 * std::sin(2.0 * pi * 82.4 * t) + 0.1 * std::sin(2.0 * pi * 5300.0 * t);
        const double gate = std::fmod(t, 4.0) < soundingSeconds ? 1.0 : 0.0;
        left = gate * (kick + tone + 0.5 * white);
        right = gate * (0.9 * kick + 0.8 * tone + 0.4 * white);
    }

    // Fills a stereo audio buffer (the framework's, or anything with the same two calls) with
    // the programme from sample `start` on.
    template <typename Buffer>
    void fill(Buffer& buffer, long start)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double left = 0.0;
            double right = 0.0;
            next(start + i, left, right);
            buffer.setSample(0, i, static_cast<float>(left));
            buffer.setSample(1, i, static_cast<float>(right));
        }
    }

private:
    double soundingSeconds;
    std::uint32_t noise = 1u;
};

// CPU time of this thread: unlike wall time it leaves out preemption by other processes.
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Bytes in use on the heap, with the large blocks the allocator maps on their own.
inline std::size_t allocatedBytes()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The processor runs the core with denormal numbers flushed to zero (its processBlock holds the
// framework's ScopedNoDenormals); benchmarks that drive the core directly do the same while they
// live, so they time the arithmetic a host gets.
class DenormalsFlushedAsInTheProcessor
{
public:
    DenormalsFlushedAsInTheProcessor() : saved(_mm_getcsr()) { _mm_setcsr(saved | flushToZero | denormalsAreZero); }
    ~DenormalsFlushedAsInTheProcessor() { _mm_setcsr(saved); }
    DenormalsFlushedAsInTheProcessor(const DenormalsFlushedAsInTheProcessor&) = delete;
    DenormalsFlushedAsInTheProcessor& operator=(const DenormalsFlushedAsInTheProcessor&) = delete;

private:
    static constexpr unsigned int flushToZero = 0x8000;
    static constexpr unsigned int denormalsAreZero = 0x0040;
    unsigned int saved;
};
} // namespace benchprogramme
