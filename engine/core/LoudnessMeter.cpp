#include "engine/core/LoudnessMeter.h"

#include "engine/core/KWeighting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarsine
{

namespace
{
void resetStage(LoudnessBlockStage& stage, double subBlockLength, double normaliser, double windowCount)
{
    stage = {};
    stage.subBlockLength = subBlockLength;
    stage.normaliser = normaliser;
    stage.windowCount = windowCount;
    stage.nextWindow = 1.0;
    stage.value = -std::numeric_limits<double>::infinity();
}

void stepStage(LoudnessBlockStage& stage, const double (&weights)[2], double kl, double kr)
{
    const double el = kl * kl / stage.normaliser;
    const double er = kr * kr / stage.normaliser;
    const int windows = static_cast<int>(stage.windowCount);
    for (int w = 0; w < windows; ++w)
    {
        stage.accumulators[0][w] += el;
        stage.accumulators[1][w] += er;
    }

    stage.samplesInSubBlock += 1.0;
    if (stage.samplesInSubBlock < stage.subBlockLength)
        return;

    stage.samplesInSubBlock = 0.0;
    stage.completedSubBlocks += 1.0;
    const int next = static_cast<int>(stage.nextWindow) - 1;
    if (stage.completedSubBlocks >= stage.windowCount)
        stage.value = 10.0 * std::log10(weights[0] * stage.accumulators[0][next]
                                        + weights[1] * stage.accumulators[1][next]) - 0.691;
    stage.accumulators[0][next] = 0.0;
    stage.accumulators[1][next] = 0.0;
    stage.nextWindow = stage.nextWindow >= stage.windowCount ? 1.0 : stage.nextWindow + 1.0;
}
} // namespace

void setupLoudnessMeter(LoudnessMeter& meter)
{
    const double fs = meter.sampleRate;

    const double momentaryLength = std::max(std::floor(fs * 0.10000000000000003), 1.0);
    const double momentaryNormaliser = momentaryLength * 3.999999999999999;
    resetStage(meter.momentary, momentaryLength, momentaryNormaliser,
               std::round(momentaryNormaliser / momentaryLength));

    const double shortTermLength = std::max(std::floor(fs * 0.1), 1.0);
    resetStage(meter.shortTerm, shortTermLength, 30.0 * shortTermLength, 30.0);

    meter.preFilter = kWeightingShelf;
    meter.rlbFilter = kWeightingHighPass;
    meter.preFilterState = {};
    meter.rlbFilterState = {};
}

LoudnessReading stepLoudnessMeter(LoudnessMeter& meter, double left, double right)
{
    double k[2] = { left, right };
    stepStereoTransposedBiquad(meter.preFilterState, k, meter.preFilter);
    stepStereoTransposedBiquad(meter.rlbFilterState, k, meter.rlbFilter);
    const double kl = k[0];
    const double kr = k[1];

    stepStage(meter.momentary, meter.channelWeights, kl, kr);
    stepStage(meter.shortTerm, meter.channelWeights, kl, kr);
    return { meter.momentary.value, meter.shortTerm.value };
}

} // namespace tarsine
