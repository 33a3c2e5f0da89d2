#include "engine/core/InputStage.h"

#include "engine/core/BlockPipeline.h"
#include "engine/core/EllipticSections.h"

namespace tarsine
{

using namespace inputstage;

namespace
{
constexpr auto pairedHighPass25 = pairedSections(highPass25);
constexpr auto pairedLowPassA = pairedSections(lowPassA);
constexpr auto pairedLowPassB = pairedSections(lowPassB);
} // namespace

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

namespace
{
__attribute__((always_inline)) inline void stepInputStageBlockBody(InputStageState& s, const double* inputL,
                                                                    const double* inputR, const double* noiseDraw,
                                                                    const double* smoothedLufsTarget,
                                                                    double truePeakGain, double detailAmount,
                                                                    InputStageOutput* out, int count)
{
    alignas(16) double x[64][2]; // the input, filtered on its way into the frame delay
    alignas(16) double y[64][2]; // the delay's output, filtered on its way out
    const double detailFactor = detailAmount > 0.5 ? 0.5 : 0.2;
    const int position = s.frameDelayPos;
    constexpr int mask = InputStageState::frameLength - 1;

    // The delay is longer than a block, so every sample it plays out was written before the block.
    auto levels = [&](int n) {
        InputStageOutput& o = out[n];
        o.startUpLevel = clampCore(stepOnePoleLowPass(s.startUpLowPass, 1.0, oneHertz), 0.000316228, 1.0);
        o.targetToCeiling = stepOnePoleLowPass(s.ratioLowPass, smoothedLufsTarget[n] / truePeakGain, oneHertz);
        o.detailSwitch = o.startUpLevel * detailFactor;
        const double noise = 0.1 * 1e-5 * noiseDraw[n];
        x[n][0] = inputL[n] + noise;
        x[n][1] = inputR[n] + noise;
        const int slot = (position + n) & mask;
        y[n][0] = s.frameDelay[0][slot];
        y[n][1] = s.frameDelay[1][slot];
    };
    auto intoDelay = [&](int n) {
        const int slot = (position + n) & mask;
        s.frameDelay[0][slot] = x[n][0];
        s.frameDelay[1][slot] = x[n][1];
    };
    auto frameOutput = [&](int n) { out[n].frameOutput = { y[n][0], y[n][1] }; };

    // The 25 Hz high-pass's two sections alone would wait on their recursions; they run as
    // pipeline stages behind the levels' low-passes instead, their states in registers.
    pipeline::SectionRegisters highPass[2];
    pipeline::loadRegisters(s.highPass, highPass);
    runPipelinedStages(count, std::tuple_cat(stages(levels), gainCascadeStages(highPass, pairedHighPass25, x)));
    pipeline::storeRegisters(s.highPass, highPass);
    runGainCascade(s.lowPassB, pairedLowPassB, y, count);
    runPipelined(count, frameOutput);
    runGainCascade(s.lowPassA, pairedLowPassA, x, count);
    runPipelined(count, intoDelay);
    s.frameDelayPos = (position + count) & mask;
}
} // namespace

void stepInputStageBlock(InputStageState& s, const double* inputL, const double* inputR, const double* noiseDraw,
                         const double* smoothedLufsTarget, double truePeakGain, double detailAmount,
                         InputStageOutput* out, int count)
{
    runForThisProcessor([&] {
        stepInputStageBlockBody(s, inputL, inputR, noiseDraw, smoothedLufsTarget, truePeakGain, detailAmount, out,
                                count);
    });
}

} // namespace tarsine
