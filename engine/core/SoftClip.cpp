#include "engine/core/SoftClip.h"
#include "engine/core/StereoLanes.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
using namespace softclip;

using lanes::Pair;

// stepGainSection on both channels' states.
inline Pair pairSection(SectionState (&st)[2], Pair x, const GainSection& c)
{
    const Pair w1 = { st[0].w1, st[1].w1 };
    const Pair w2 = { st[0].w2, st[1].w2 };
    const Pair w = c.g * x - c.a1 * w1 - c.a2 * w2;
    const Pair y = w + c.c1 * w1 + c.c2 * w2;
    for (int c2 = 0; c2 < 2; ++c2)
    {
        st[c2].w2 = st[c2].w1;
        st[c2].w1 = w[c2];
    }
    return y;
}

// a < b ? a : b per lane (so b where either is not a number): minpd(a, b).
inline Pair minOf(Pair a, Pair b)
{
#if defined(__SSE2__)
    return __builtin_ia32_minpd(a, b);
#else
    return a < b ? a : b;
#endif
}

// clampCore(x, -t, t) per lane for a threshold t above zero, which the clip's always is:
// the threshold low-passes start at zero and only ever take in values of at least
// 7.3 / 4, so their outputs stay positive (or infinite, never not a number), and -t < t.
inline Pair clampToThreshold(Pair x, Pair t)
{
    return lanes::clampOrdered(x, -t, t);
}

template <std::size_t N>
void clearLine(double (&line)[N][2])
{
    for (auto& pair : line)
        pair[0] = pair[1] = 0.0;
}
} // namespace

void resetSoftClip(SoftClipState& s)
{
    clearLine(s.lineA);
    clearLine(s.lineB);
    clearLine(s.bandMixDelayLine);
    s.lineAPos = 0;
    s.lineBPos = 0;
    s.bandMixPos = 0;
}

SoftClipOutput stepSoftClip(SoftClipState& s, const BandSignals& gainedBands, const double (&clipActivity)[2],
                            double noiseDraw)
{
    const double low[2] = { gainedBands[bandLow].left, gainedBands[bandLow].right };
    const double mid[2] = { gainedBands[bandMid].left, gainedBands[bandMid].right };
    const double pres[2] = { gainedBands[bandPres].left, gainedBands[bandPres].right };
    const double high[2] = { gainedBands[bandHigh].left, gainedBands[bandHigh].right };

    double m = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        s.clipperInput[c] = 0.7 * low[c] / (1.0 + clipActivity[c]);
        m = std::max(m, stepOnePoleLowPass(s.levelLowPass[c], std::fabs(0.7 * 0.89 * low[c]), lowPass3Hz));
    }

    const double h = std::max(7.3 * 0.25, m);
    const double threshold = std::min(7.3, std::max(stepOnePoleLowPass(s.thresholdLowPass3Hz, h, lowPass3Hz),
                                                    stepOnePoleLowPass(s.thresholdLowPass1Hz, h, lowPass1Hz)));

    const double n = 0.000316228 * noiseDraw;

    SoftClipOutput out {};
    double y[2];
    for (int c = 0; c < 2; ++c)
    {
        const double x = s.clipperInput[c];
        const double e1 = x - (clampCore(x, -threshold, threshold) + n);
        out.error90[c] = stepGainSection(s.lowPass90[c], e1, lowPass90Hz);
        const double y1 = s.lineA[s.lineAPos][c] - out.error90[c];
        s.stageOneOutput[c] = y1;

        const double e2 = y1 - (n + clampCore(y1, -threshold, threshold));
        out.error300[c] = stepGainSection(s.lowPass300[c], e2, lowPass300Hz);

        y[c] = (s.lineB[s.lineBPos][c] - out.error300[c]) * 0.5 + s.bandMixDelayLine[s.bandMixPos][c];

        s.bandMix[c] = 0.54 * 0.5 * mid[c] + 0.53 * 0.5 * pres[c] + 0.34 * 0.5 * high[c];
    }

    out.softClipOutput = { y[0], y[1] };
    return out;
}

void updateSoftClipLines(SoftClipState& s)
{
    for (int c = 0; c < 2; ++c)
    {
        s.lineA[s.lineAPos][c] = s.clipperInput[c];
        s.lineB[s.lineBPos][c] = s.stageOneOutput[c];
        s.bandMixDelayLine[s.bandMixPos][c] = s.bandMix[c];
    }
    s.lineAPos = s.lineAPos + 1 == SoftClipState::lineALength ? 0 : s.lineAPos + 1;
    s.lineBPos = s.lineBPos + 1 == SoftClipState::lineBLength ? 0 : s.lineBPos + 1;
    s.bandMixPos = s.bandMixPos + 1 == SoftClipState::bandMixLength ? 0 : s.bandMixPos + 1;
}

void stepSoftClipBlock(SoftClipState& s, BandFeedbackState& feedback, const CrossoverBands* gained,
                       const double* noiseDraw, int count, double (*output)[2])
{
    if (count <= 0)
        return;
    // One loop over the block: the clip's own recursion (its activity feeds its next
    // sample) is a long chain of dependent operations, so the work that does not depend on
    // it (the level and threshold low-passes, the band mix and the delayed values) fits in
    // beside it at no cost.
    Pair level = lanes::load(s.levelLowPass);
    // The two threshold low-passes side by side: the 3 Hz one in the first lane.
    Pair thresholdState = { s.thresholdLowPass3Hz, s.thresholdLowPass1Hz };
    const Pair thresholdB = { lowPass3Hz.b, lowPass1Hz.b };
    const Pair thresholdP = { lowPass3Hz.p, lowPass1Hz.p };
    Pair bandMix {};
    Pair activity = lanes::load(feedback.clipActivity);
    Pair lowPass5 = lanes::load(feedback.clipErrorLowPass5Hz);
    Pair lowPass2 = lanes::load(feedback.clipErrorLowPass2Hz);
    const Pair one = { 1.0, 1.0 };
    int a = s.lineAPos;
    int b = s.lineBPos;
    int d = s.bandMixPos;
    Pair x {};
    Pair y1 {};
    for (int i = 0; i < count; ++i)
    {
        const Pair low = { gained[i].low.left, gained[i].low.right };
        const Pair levels = lanes::onePoleLowPass(level, lanes::abs(0.7 * 0.89 * low), lowPass3Hz);
        // m = max(max(0, left), right), then h = max(7.3 / 4, m), in the first lane.
        const Pair m = lanes::max(lanes::max(lanes::splat(0.0), levels), Pair { levels[1], levels[0] });
        const Pair h = lanes::max(lanes::splat(7.3 * 0.25), Pair { m[0], m[0] });
        const Pair w = thresholdB * h + thresholdP * thresholdState;
        const Pair ys = w + thresholdState;
        thresholdState = w;
        // min(7.3, max(3 Hz, 1 Hz)): minpd(x, 7.3) is x where x < 7.3 and 7.3 otherwise.
        const double threshold = minOf(lanes::max(ys, Pair { ys[1], ys[0] }), lanes::splat(7.3))[0];

        const Pair mid = { gained[i].mid.left, gained[i].mid.right };
        const Pair pres = { gained[i].pres.left, gained[i].pres.right };
        const Pair high = { gained[i].high.left, gained[i].high.right };
        const Pair delayedMix = lanes::load(s.bandMixDelayLine[d]);
        bandMix = 0.54 * 0.5 * mid + 0.53 * 0.5 * pres + 0.34 * 0.5 * high;
        lanes::store(s.bandMixDelayLine[d], bandMix);
        d = d + 1 == SoftClipState::bandMixLength ? 0 : d + 1;

        // The clip, both channels in lanes.
        const Pair t = { threshold, threshold };
        const Pair noise = lanes::splat(0.000316228 * noiseDraw[i]);

        x = 0.7 * low / (one + activity);
        const Pair e1 = x - (clampToThreshold(x, t) + noise);
        const Pair error90 = pairSection(s.lowPass90, e1, lowPass90Hz);
        y1 = lanes::load(s.lineA[a]) - error90;

        const Pair e2 = y1 - (noise + clampToThreshold(y1, t));
        const Pair error300 = pairSection(s.lowPass300, e2, lowPass300Hz);

        const Pair y = (lanes::load(s.lineB[b]) - error300) * 0.5 + delayedMix;
        lanes::store(output[i], y);

        lanes::store(s.lineA[a], x);
        lanes::store(s.lineB[b], y1);
        a = a + 1 == SoftClipState::lineALength ? 0 : a + 1;
        b = b + 1 == SoftClipState::lineBLength ? 0 : b + 1;

        // updateClipActivity's two low-passes in lanes.
        const Pair clipLevel = 210.0 * lanes::max(lanes::abs(error90), lanes::abs(error300));
        const Pair w5 = bandfeedback::lowPass5Hz.b * clipLevel + bandfeedback::lowPass5Hz.p * lowPass5;
        const Pair w2 = bandfeedback::lowPass2Hz.b * clipLevel + bandfeedback::lowPass2Hz.p * lowPass2;
        activity = lanes::max(w5 + lowPass5, w2 + lowPass2);
        lowPass5 = w5;
        lowPass2 = w2;
    }
    lanes::store(s.levelLowPass, level);
    s.thresholdLowPass3Hz = thresholdState[0];
    s.thresholdLowPass1Hz = thresholdState[1];
    lanes::store(s.bandMix, bandMix);
    lanes::store(feedback.clipActivity, activity);
    lanes::store(feedback.clipErrorLowPass5Hz, lowPass5);
    lanes::store(feedback.clipErrorLowPass2Hz, lowPass2);
    lanes::store(s.clipperInput, x);
    lanes::store(s.stageOneOutput, y1);
    s.lineAPos = a;
    s.lineBPos = b;
    s.bandMixPos = d;
}

} // namespace tarsine
