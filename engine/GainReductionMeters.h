#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

// The six gain-reduction meters of the engine (LOW, MID, PRES, HIGH, LIM,
// LU G/R): per-sample gains of the current block, and per block the largest
// gain over the first 128 samples, published for the editor without a lock.
class GainReductionMeters
{
public:
    static constexpr int numMeters = 6;

    // The meters by name, in the order of their index.
    enum Meter : int
    {
        lowBandMeter,
        midBandMeter,
        presenceBandMeter,
        highBandMeter,
        limiterMeter,
        levelerMeter
    };
    static constexpr int meterReadLength = 128;

    GainReductionMeters();

    // Makes the buffers anew for blocks of up to maximumBlockSize samples, all
    // at gain 1; the published magnitudes keep their values.
    void prepare(int maximumBlockSize);

    int getCapacity() const noexcept;

    // Stores the six meter gains of sample index of the current block (a gain at or
    // below 1e-5, -100 dB, is stored as 0). Only the first 128 samples are ever read,
    // so later ones are not stored.
    void write(int index, const double (&gains)[numMeters]) noexcept;

    // The same for count consecutive samples from index start: gains[m][i] is meter m's gain of
    // sample start + i.
    void writeBlock(int start, const double* const (&gains)[numMeters], int count) noexcept;

    // Publishes each meter's largest gain over the first 128 buffered samples.
    void publish() noexcept;

    // Decibels of the published magnitude, floored at -41.
    float getGainReductionDb(int meter) const noexcept;

private:
    float* meterValues(int meter) noexcept { return values.data() + static_cast<size_t>(meter) * static_cast<size_t>(capacity); }

    // Meter by meter, capacity values each.
    std::vector<float> values;
    int capacity = 0;
    std::array<std::atomic<float>, numMeters> meterMagnitudes;
};
