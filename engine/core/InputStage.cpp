#include "engine/core/InputStage.h"

#include "engine/core/EllipticSections.h"

namespace tarsine
{

using namespace inputstage;

void resetInputStage(InputStageState& s)
{
    for (auto& channel : s.frameDelay)
        for (double& x : channel)
            x = 0.0;
    s.frameDelayPos = 0;
}

InputStageOutput stepInputStage(InputStageState& s, double inputL, double inputR, double noiseDraw,
                                double smoothedLufsTarget, double truePeakGain, double detailAmount)
{
    InputStageOutput out {};

    out.startUpLevel = clampCore(stepOnePoleLowPass(s.startUpLowPass, 1.0, oneHertz), 0.000316228, 1.0);
    out.targetToCeiling = stepOnePoleLowPass(s.ratioLowPass, smoothedLufsTarget / truePeakGain, oneHertz);

    const double noise = 0.1 * 1e-5 * noiseDraw;
    double x[2] = { inputL + noise, inputR + noise };

    out.detailSwitch = out.startUpLevel * (detailAmount > 0.5 ? 0.5 : 0.2);

    // The frame stage plays out the filtered input of 1024 steps ago. Filtering
    // behind the delay gives the same samples as filtering whole frames when
    // they are taken out, without the cost landing on one step in 1024.
    stepStereoGainCascade(s.highPass, x, highPass25);
    stepStereoGainCascade(s.lowPassA, x, lowPassA);
    double y[2];
    for (int c = 0; c < 2; ++c)
    {
        y[c] = s.frameDelay[c][s.frameDelayPos];
        s.frameDelay[c][s.frameDelayPos] = x[c];
    }
    stepStereoGainCascade(s.lowPassB, y, lowPassB);
    s.frameDelayPos = (s.frameDelayPos + 1) & (InputStageState::frameLength - 1);

    out.frameOutput = { y[0], y[1] };
    return out;
}

} // namespace tarsine
