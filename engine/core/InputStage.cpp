#include "engine/core/InputStage.h"

#include "engine/core/BlockPipeline.h"
#include "engine/core/EllipticSections.h"

#include <cstdint>
#include <cstring>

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
// Whether a step of the one-pole low-pass with input x leaves its state w1 as it is, bit for bit.
inline bool isFixedPoint(double w1, double x, const OnePole& c)
{
    const double w = c.b * x + c.p * w1;
    return std::memcmp(&w, &w1, sizeof w) == 0;
}

// Whether each of the count values has the bits of first.
inline bool allBitsEqual(const double* values, int count, double first)
{
    std::uint64_t expected;
    std::memcpy(&expected, &first, sizeof expected);
    std::uint64_t differing = 0;
    for (int n = 0; n < count; ++n)
    {
        std::uint64_t bits;
        std::memcpy(&bits, values + n, sizeof bits);
        differing |= bits ^ expected;
    }
    return differing == 0;
}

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
    auto input = [&](int n) {
        const double noise = 0.1 * 1e-5 * noiseDraw[n];
        x[n][0] = inputL[n] + noise;
        x[n][1] = inputR[n] + noise;
        const int slot = (position + n) & mask;
        y[n][0] = s.frameDelay[0][slot];
        y[n][1] = s.frameDelay[1][slot];
    };
    auto levels = [&](int n) {
        InputStageOutput& o = out[n];
        o.startUpLevel = clampCore(stepOnePoleLowPass(s.startUpLowPass, 1.0, oneHertz), 0.000316228, 1.0);
        o.targetToCeiling = stepOnePoleLowPass(s.ratioLowPass, smoothedLufsTarget[n] / truePeakGain, oneHertz);
        o.detailSwitch = o.startUpLevel * detailFactor;
        input(n);
    };
    // Both 1 Hz low-passes settle within seconds to a state that one more step leaves as it is,
    // bit for bit, the start-up level's input being 1 and the ratio's the smoothed target, itself
    // a settled low-pass of a control value. While every sample of the block has the first one's
    // target and both states are settled, every sample's levels are the first one's.
    const double ratio = count > 0 ? smoothedLufsTarget[0] / truePeakGain : 0.0;
    const bool settled = count > 0 && isFixedPoint(s.startUpLowPass, 1.0, oneHertz)
                         && isFixedPoint(s.ratioLowPass, ratio, oneHertz)
                         && allBitsEqual(smoothedLufsTarget, count, smoothedLufsTarget[0]);
    InputStageOutput settledLevels {};
    if (settled)
    {
        double startUp = s.startUpLowPass;
        double ratioLowPass = s.ratioLowPass;
        settledLevels.startUpLevel = clampCore(stepOnePoleLowPass(startUp, 1.0, oneHertz), 0.000316228, 1.0);
        settledLevels.targetToCeiling = stepOnePoleLowPass(ratioLowPass, ratio, oneHertz);
        settledLevels.detailSwitch = settledLevels.startUpLevel * detailFactor;
    }
    auto settledInput = [&](int n) {
        InputStageOutput& o = out[n];
        o.startUpLevel = settledLevels.startUpLevel;
        o.targetToCeiling = settledLevels.targetToCeiling;
        o.detailSwitch = settledLevels.detailSwitch;
        input(n);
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
    if (settled)
        runPipelinedStages(count, std::tuple_cat(stages(settledInput), gainCascadeStages(highPass, pairedHighPass25, x)));
    else
        runPipelinedStages(count, std::tuple_cat(stages(levels), gainCascadeStages(highPass, pairedHighPass25, x)));
    pipeline::storeRegisters(s.highPass, highPass);
    runGainCascadeStages(s.lowPassB, pairedLowPassB, y, count);
    runPipelined(count, frameOutput);
    runGainCascadeStages(s.lowPassA, pairedLowPassA, x, count);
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
