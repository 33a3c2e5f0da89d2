/*
 * Checks two band-feedback helpers. The band meter reading is the decibel value of the smaller of
 * the two channel gains, with zero gain reading minus infinity. Ten seconds of feedback updates
 * with a silent LOW band must drive that band's limit ratio up to 5 × detailSwitch without ever
 * exceeding it.
 */
#include "engine/core/BandFeedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tarsine;

namespace
{
TEST(BandMeters, ReadTheSmallerChannelGainInDecibels)
{
    struct Case
    {
        double left;
        double right;
        double expectedDb;
    };
    // For example, 0.5 and 0.25 give 20·log10(0.25) ≈ -12.04 dB, and 0.1 and 0.9 give -20 dB.
    // Gains of 1.0 or more give 0 dB.
    const Case cases[] = { { 0.5, 0.25, -12.0412 }, { 1.0, 1.3, 0.0 }, { 2.0, 1.0, 0.0 }, { 0.1, 0.9, -20.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(bandGainReductionDb(c.left, c.right), c.expectedDb, 1e-4) << c.left << " " << c.right;
    EXPECT_EQ(bandGainReductionDb(0.0, 0.5), -INFINITY);
}

TEST(BandFeedback, DetailSetsTheUpperLimitOfTheBandRatios)
{
    // A silent LOW band under loud other bands: its ratio climbs to the limit that
    // Detail sets, 5 x detailSwitch: 1.0 at or below 50 %, 2.5 above.
    for (const double detailSwitch : { 0.2, 0.5 })
    {
        auto state = std::make_unique<BandFeedbackState>();
        resetBandFeedback(*state);
        const double peaks[numBands] = { 0.0, 1.0, 1.0, 1.0 };
        const double noErrors[2] = { 0.0, 0.0 };
        double highest = 0.0;
        // 480000 updates, one for each sample of ten seconds at 48 kHz.
        for (long n = 0; n < 10 * 48000; ++n)
        {
            updateBandFeedback(*state, peaks, noErrors, noErrors, detailSwitch);
            highest = std::max(highest, state->bandLimitRatio[bandLow]);
        }
        const double limit = 5.0 * detailSwitch;
        EXPECT_LE(highest, limit) << detailSwitch;
        EXPECT_NEAR(state->bandLimitRatio[bandLow], limit, 0.2) << detailSwitch;
    }
}
} // namespace
