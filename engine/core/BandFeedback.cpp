/*
 * Computes the values the band stages read one step late: each band's limit ratio and the clip
 * activity. The limit ratio compares the band's own peak with the loudest other band, both slowly
 * limited and followed. The clip activity comes from two low-passes of the clip errors.
 * updateBandFeedback runs both parts, and either can be called alone because they share no state.
 * The meter helpers turn a band's two channel gains into one meter gain, per sample or over a
 * block.
 */
#include "engine/core/BandFeedback.h"

#include "engine/core/FilterPrimitives.h"
#include "engine/core/MeterValues.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarsine
{

namespace
{
using namespace bandfeedback;

double max3(double a, double b, double c)
{
    return std::max(std::max(a, b), c);
}

double limitPeak(double& limiter, double u)
{
    limiter += 0.0001 * (std::max(std::fabs(u), 0.00316) - limiter);
    const double bound = 1.0125 * limiter;
    const double limited = u <= bound ? u : bound;
    return std::max(limited, -bound);
}

// The target is x's excess over the follower, not x itself. Unless that target exceeds the
// follower by more than 0.1, it is cut to 1e-4 of itself, so the follower decays. Follower 0 with
// x 1 gives 0.0009.
double followPeak(double& follower, double x)
{
    double target = std::max(x - follower, 0.0);
    if (std::max(target - follower, 0.0) <= 0.1)
        target *= 0.0001;
    follower += 0.0009 * (target - follower);
    return follower;
}
} // namespace

// Eight slots are two per band: the own peak at 2 * band and the others at 2 * band + 1. The clip
// low-pass states and the clip activity keep their values.
void resetBandFeedback(BandFeedbackState& s)
{
    for (int i = 0; i < 8; ++i)
    {
        s.limitedPeakFollower[i] = 0.0;
        s.limitedPeakLimiter[i] = 0.0;
    }
    for (double& r : s.bandLimitRatio)
        r = 0.0;
}

void updateClipActivity(BandFeedbackState& s, const double (&error90)[2], const double (&error300)[2])
{
    for (int c = 0; c < 2; ++c)
    {
        // The activity is the larger of the two low-passes, so the 5 Hz one sets the rise and the
        // slower 2 Hz one holds it up as it falls.
        const double activity = 210.0 * std::max(std::fabs(error90[c]), std::fabs(error300[c]));
        s.clipActivity[c] = std::max(stepOnePoleLowPass(s.clipErrorLowPass5Hz[c], activity, lowPass5Hz),
                                     stepOnePoleLowPass(s.clipErrorLowPass2Hz[c], activity, lowPass2Hz));
    }
}

void updateBandFeedback(BandFeedbackState& s, const double (&bandPeak)[numBands], const double (&error90)[2],
                        const double (&error300)[2], double detailSwitch)
{
    updateClipActivity(s, error90, error300);
    updateBandLimitRatio(s, bandPeak, detailSwitch);
}

void updateBandLimitRatio(BandFeedbackState& s, const double (&bandPeak)[numBands], double detailSwitch)
{

    const double low = bandPeak[bandLow];
    const double mid = bandPeak[bandMid];
    const double pres = bandPeak[bandPres];
    const double high = bandPeak[bandHigh];

    // Each band's own peak and the loudest of the others, scaled per band.
    struct Group
    {
        Band band;
        double own;
        double others;
    };
    const Group groups[numBands] = {
        { bandHigh, 1.45 * high, 1.45 * 1.0 * max3(low, mid, pres) },
        { bandLow, 1.45 * low, 1.45 * 1.1220184543019633 * max3(mid, pres, high) },
        { bandMid, 1.45 * mid, 1.45 * 0.6683439175686146 * max3(low, pres, high) },
        { bandPres, 1.45 * pres, 1.45 * 0.7943282347242815 * max3(low, mid, high) },
    };

    // detailSwitch 0.1 gives a limit of 0.5, so a ratio of 3 becomes 0.5 and a ratio of 0.1 is
    // raised to 0.2.
    const double limit = 5.0 * std::max(detailSwitch, 0.001);
    for (const Group& g : groups)
    {
        const int ownBlock = 2 * g.band;
        const int othersBlock = ownBlock + 1;
        const double own = followPeak(s.limitedPeakFollower[ownBlock], limitPeak(s.limitedPeakLimiter[ownBlock], g.own));
        const double others = followPeak(s.limitedPeakFollower[othersBlock],
                                         limitPeak(s.limitedPeakLimiter[othersBlock], g.others));

        // The floors keep the division finite: with both peaks at zero the ratio is 1.05e-07 /
        // 1e-07 = 1.05.
        double ratio = std::max(others, 1.05e-07) / std::max(own, 1e-07);
        ratio = std::max(ratio, 3.16e-07);
        ratio = ratio > limit ? limit : std::max(ratio, 0.2);

        // This uses followPeak's scheme aimed at the ratio itself. The value moves 0.0009 of the
        // way toward the ratio when the ratio is more than 0.1 above it, and toward 1e-4 of the
        // ratio otherwise.
        double& b = s.bandLimitRatio[g.band];
        double target = std::max(ratio, 0.0);
        if (std::max(target - b, 0.0) <= 0.1)
            target *= 0.0001;
        b = b + 0.0009 * (target - b);
    }
}

double bandMeterGain(double gainLeft, double gainRight)
{
    return clampCore(std::min(gainLeft, gainRight), -0.0001, 1.0);
}

void bandMeterGainsOverBlock(const double (*gain)[2 * numBands], int count, double* const (&meter)[numBands])
{
    for (int band = 0; band < numBands; ++band)
    {
        int i = 0;
#if defined(__SSE2__)
        // Two samples to a vector: std::min(left, right) is minpd(right, left) (left where
        // they tie or either is not a number), and the limit to [-0.0001, 1] is
        // minpd(1, maxpd(m, -0.0001)) (the lower bound where m is not a number).
        typedef double Pair __attribute__((vector_size(16)));
        const std::size_t left = static_cast<std::size_t>(2 * band);
        // Pairs of samples go first; the scalar loop after them takes an odd last sample, or every
        // sample when SSE2 is absent.
        for (; i + 1 < count; i += 2)
        {
            const std::size_t n = static_cast<std::size_t>(i);
            const Pair lefts = { gain[n][left], gain[n + 1][left] };
            const Pair rights = { gain[n][left + 1], gain[n + 1][left + 1] };
            const Pair m = __builtin_ia32_minpd(rights, lefts);
            const Pair limited =
                __builtin_ia32_minpd(Pair { 1.0, 1.0 }, __builtin_ia32_maxpd(m, Pair { -0.0001, -0.0001 }));
            meter[band][n] = limited[0];
            meter[band][n + 1] = limited[1];
        }
#endif
        for (; i < count; ++i)
            meter[band][i] = bandMeterGain(gain[i][2 * band], gain[i][2 * band + 1]);
    }
}

double bandGainReductionDb(double gainLeft, double gainRight)
{
    return meterGainToDb(bandMeterGain(gainLeft, gainRight));
}

} // namespace tarsine
