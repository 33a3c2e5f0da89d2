#include "engine/core/SoftClip.h"
#include "engine/core/StereoLanes.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
using namespace softclip;

static_assert(softClipBlockLength < SoftClipState::lineALength
                  && softClipBlockLength < SoftClipState::bandMixLength,
              "a block must read lines A and the band mix before it writes them");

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
    // What the clip does not feed back: the threshold, the dither, the clipper's scaled
    // input, and the delayed band mix and line A values (written a whole block or more ago).
    double threshold[softClipBlockLength];
    double n[softClipBlockLength];
    double scaledLow[softClipBlockLength][2];
    double lineA[softClipBlockLength][2];
    double delayedMix[softClipBlockLength][2];
    for (int i = 0; i < count; ++i)
    {
        const double low[2] = { gained[i].low.left, gained[i].low.right };
        const double mid[2] = { gained[i].mid.left, gained[i].mid.right };
        const double pres[2] = { gained[i].pres.left, gained[i].pres.right };
        const double high[2] = { gained[i].high.left, gained[i].high.right };

        double m = 0.0;
        for (int c = 0; c < 2; ++c)
        {
            scaledLow[i][c] = 0.7 * low[c];
            m = std::max(m, stepOnePoleLowPass(s.levelLowPass[c], std::fabs(0.7 * 0.89 * low[c]), lowPass3Hz));
        }
        const double h = std::max(7.3 * 0.25, m);
        threshold[i] = std::min(7.3, std::max(stepOnePoleLowPass(s.thresholdLowPass3Hz, h, lowPass3Hz),
                                              stepOnePoleLowPass(s.thresholdLowPass1Hz, h, lowPass1Hz)));
        n[i] = 0.000316228 * noiseDraw[i];

        int a = s.lineAPos + i;
        a = a >= SoftClipState::lineALength ? a - SoftClipState::lineALength : a;
        int d = s.bandMixPos + i;
        d = d >= SoftClipState::bandMixLength ? d - SoftClipState::bandMixLength : d;
        for (int c = 0; c < 2; ++c)
        {
            lineA[i][c] = s.lineA[a][c];
            delayedMix[i][c] = s.bandMixDelayLine[d][c];
            s.bandMix[c] = 0.54 * 0.5 * mid[c] + 0.53 * 0.5 * pres[c] + 0.34 * 0.5 * high[c];
            s.bandMixDelayLine[d][c] = s.bandMix[c];
        }
    }

    // The clip itself, both channels in lanes: its activity feeds its next sample.
    Pair activity = lanes::load(feedback.clipActivity);
    Pair lowPass5 = lanes::load(feedback.clipErrorLowPass5Hz);
    Pair lowPass2 = lanes::load(feedback.clipErrorLowPass2Hz);
    const Pair one = { 1.0, 1.0 };
    int a = s.lineAPos;
    int b = s.lineBPos;
    Pair x {};
    Pair y1 {};
    for (int i = 0; i < count; ++i)
    {
        const Pair t = { threshold[i], threshold[i] };
        const Pair minusT = -t;
        const Pair noise = { n[i], n[i] };

        x = lanes::load(scaledLow[i]) / (one + activity);
        const Pair e1 = x - (lanes::clamp(x, minusT, t) + noise);
        const Pair error90 = pairSection(s.lowPass90, e1, lowPass90Hz);
        y1 = lanes::load(lineA[i]) - error90;

        const Pair e2 = y1 - (noise + lanes::clamp(y1, minusT, t));
        const Pair error300 = pairSection(s.lowPass300, e2, lowPass300Hz);

        const Pair y = (lanes::load(s.lineB[b]) - error300) * 0.5 + lanes::load(delayedMix[i]);
        lanes::store(output[i], y);

        lanes::store(s.lineA[a], x);
        lanes::store(s.lineB[b], y1);
        a = a + 1 == SoftClipState::lineALength ? 0 : a + 1;
        b = b + 1 == SoftClipState::lineBLength ? 0 : b + 1;

        // updateClipActivity's two low-passes in lanes.
        const Pair level = 210.0 * lanes::max(lanes::abs(error90), lanes::abs(error300));
        const Pair w5 = bandfeedback::lowPass5Hz.b * level + bandfeedback::lowPass5Hz.p * lowPass5;
        const Pair w2 = bandfeedback::lowPass2Hz.b * level + bandfeedback::lowPass2Hz.p * lowPass2;
        activity = lanes::max(w5 + lowPass5, w2 + lowPass2);
        lowPass5 = w5;
        lowPass2 = w2;
    }
    lanes::store(feedback.clipActivity, activity);
    lanes::store(feedback.clipErrorLowPass5Hz, lowPass5);
    lanes::store(feedback.clipErrorLowPass2Hz, lowPass2);
    lanes::store(s.clipperInput, x);
    lanes::store(s.stageOneOutput, y1);
    s.lineAPos = a;
    s.lineBPos = b;
    int d = s.bandMixPos + count;
    s.bandMixPos = d >= SoftClipState::bandMixLength ? d - SoftClipState::bandMixLength : d;
}

} // namespace tarsine
