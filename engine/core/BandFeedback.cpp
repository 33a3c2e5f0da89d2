#include "engine/core/BandFeedback.h"

#include "engine/core/FilterPrimitives.h"
#include "engine/core/MeterValues.h"

#include <algorithm>
#include <cmath>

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

double followPeak(double& follower, double x)
{
    double target = std::max(x - follower, 0.0);
    if (std::max(target - follower, 0.0) <= 0.1)
        target *= 0.0001;
    follower += 0.0009 * (target - follower);
    return follower;
}
} // namespace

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

    const double limit = 5.0 * std::max(detailSwitch, 0.001);
    for (const Group& g : groups)
    {
        const int ownBlock = 2 * g.band;
        const int othersBlock = ownBlock + 1;
        const double own = followPeak(s.limitedPeakFollower[ownBlock], limitPeak(s.limitedPeakLimiter[ownBlock], g.own));
        const double others = followPeak(s.limitedPeakFollower[othersBlock],
                                         limitPeak(s.limitedPeakLimiter[othersBlock], g.others));

        double ratio = std::max(others, 1.05e-07) / std::max(own, 1e-07);
        ratio = std::max(ratio, 3.16e-07);
        ratio = ratio > limit ? limit : std::max(ratio, 0.2);

        double& b = s.bandLimitRatio[g.band];
        double target = std::max(ratio, 0.0);
        if (std::max(target - b, 0.0) <= 0.1)
            target *= 0.0001;
        b = b + 0.0009 * (target - b);
    }
}

#if defined(__GNUC__)
namespace
{
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairMask __attribute__((vector_size(16)));

Pair pairOf(double x)
{
    return Pair { x, x };
}

// std::max(a, b), lane by lane: a when either is not a number.
Pair maxOf(Pair a, Pair b)
{
    return a < b ? b : a;
}

Pair magnitude(Pair x)
{
    return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(x) & ~reinterpret_cast<PairMask>(pairOf(-0.0)));
}
} // namespace

void updateBandLimitRatioLanes(BandFeedbackState& s, const double (&bandPeak)[numBands], double detailSwitch)
{
    const double low = bandPeak[bandLow];
    const double mid = bandPeak[bandMid];
    const double pres = bandPeak[bandPres];
    const double high = bandPeak[bandHigh];

    // Each band's own peak and the loudest of the others, scaled per band, by follower index.
    const double scaled[8] = {
        1.45 * low, 1.45 * 1.1220184543019633 * max3(mid, pres, high),
        1.45 * mid, 1.45 * 0.6683439175686146 * max3(low, pres, high),
        1.45 * pres, 1.45 * 0.7943282347242815 * max3(low, mid, high),
        1.45 * high, 1.45 * 1.0 * max3(low, mid, pres),
    };

    // The eight limiters and followers of limitPeak and followPeak, a pair of lanes per band.
    Pair followed[numBands];
    for (int b = 0; b < numBands; ++b)
    {
        const Pair u = { scaled[2 * b], scaled[2 * b + 1] };
        Pair limiter = { s.limitedPeakLimiter[2 * b], s.limitedPeakLimiter[2 * b + 1] };
        limiter = limiter + 0.0001 * (maxOf(magnitude(u), pairOf(0.00316)) - limiter);
        const Pair bound = 1.0125 * limiter;
        const Pair limited = maxOf(u <= bound ? u : bound, -bound);

        Pair follower = { s.limitedPeakFollower[2 * b], s.limitedPeakFollower[2 * b + 1] };
        Pair target = maxOf(limited - follower, pairOf(0.0));
        target = maxOf(target - follower, pairOf(0.0)) <= 0.1 ? target * 0.0001 : target;
        follower = follower + 0.0009 * (target - follower);
        followed[b] = follower;
        for (int c = 0; c < 2; ++c)
        {
            s.limitedPeakLimiter[2 * b + c] = limiter[c];
            s.limitedPeakFollower[2 * b + c] = follower[c];
        }
    }

    // The ratios and their followers, two bands at a time.
    const Pair limit = pairOf(5.0 * std::max(detailSwitch, 0.001));
    for (int b = 0; b < numBands; b += 2)
    {
        const Pair own = __builtin_shuffle(followed[b], followed[b + 1], PairMask { 0, 2 });
        const Pair others = __builtin_shuffle(followed[b], followed[b + 1], PairMask { 1, 3 });
        Pair ratio = maxOf(others, pairOf(1.05e-07)) / maxOf(own, pairOf(1e-07));
        ratio = maxOf(ratio, pairOf(3.16e-07));
        ratio = ratio > limit ? limit : maxOf(ratio, pairOf(0.2));

        Pair limitRatio = { s.bandLimitRatio[b], s.bandLimitRatio[b + 1] };
        Pair target = maxOf(ratio, pairOf(0.0));
        target = maxOf(target - limitRatio, pairOf(0.0)) <= 0.1 ? target * 0.0001 : target;
        limitRatio = limitRatio + 0.0009 * (target - limitRatio);
        s.bandLimitRatio[b] = limitRatio[0];
        s.bandLimitRatio[b + 1] = limitRatio[1];
    }
}
#else
void updateBandLimitRatioLanes(BandFeedbackState& s, const double (&bandPeak)[numBands], double detailSwitch)
{
    updateBandLimitRatio(s, bandPeak, detailSwitch);
}
#endif

double bandMeterGain(double gainLeft, double gainRight)
{
    return clampCore(std::min(gainLeft, gainRight), -0.0001, 1.0);
}

double bandGainReductionDb(double gainLeft, double gainRight)
{
    return meterGainToDb(bandMeterGain(gainLeft, gainRight));
}

} // namespace tarsine
