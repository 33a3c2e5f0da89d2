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

    // Stores the six meter gains of sample index of the current block. Only the first
    // 128 samples are ever read, so later ones are not stored.
    void write(int index, const double (&sampleGains)[numMeters]) noexcept;

    // The same for count consecutive samples from index start: blockGains[m][i] is meter m's
    // gain of sample start + i.
    void writeBlock(int start, const double* const (&blockGains)[numMeters], int count) noexcept;

    // Publishes each meter's largest gain over the first 128 buffered samples, as a float; a gain
    // at or below 1e-5 (-100 dB), or NaN, counts as 0.
    void publish() noexcept;

    // Decibels of the published magnitude, floored at -41.
    float getGainReductionDb(int meter) const noexcept;

private:
    double* meterGains(int meter) noexcept { return gains.data() + static_cast<size_t>(meter) * static_cast<size_t>(capacity); }

    // Meter by meter, capacity gains each, as the engine gave them: the float each would be stored
    // as is only formed for the largest, when it is published.
    std::vector<double> gains;
    int capacity = 0;

    // Since the last publish: the largest gain of each meter written in one run from sample 0 up
    // to writtenEnd, so that publish reads only what lies beyond; any other write sets
    // writtenOutOfOrder and publish reads every gain of the window.
    std::array<double, numMeters> writtenLargest {};
    int writtenEnd = 0;
    bool writtenOutOfOrder = false;
    std::array<std::atomic<float>, numMeters> meterMagnitudes;
};
