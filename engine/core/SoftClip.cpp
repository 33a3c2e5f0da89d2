#include "engine/core/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
using namespace softclip;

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

} // namespace tarsine
