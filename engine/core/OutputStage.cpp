#include "engine/core/OutputStage.h"

#include "engine/core/EllipticSections.h"
#include "engine/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace tarsine
{

namespace
{
// 10th-order elliptic low-pass at 4 kHz (sections 1-5), then, after a factor 30, a
// fourth-order high-pass from about 4 Hz (6-7) and a 150 Hz Butterworth low-pass (8):
// it picks out the 5-100 Hz movement of the offset.
constexpr GainSection offsetFilter[8] = {
    { 0.7011805687798216, -1.5780990107273116, 1.0, -1.6888326088488221, 0.9306505677833241 },
    { 0.5813224142882534, -1.4463718326143769, 1.0, -1.6756582454562294, 0.8602045274744616 },
    { 0.3708865053139557, -1.0086869427312202, 1.0, -1.664784349541823, 0.769720868583333 },
    { 0.2706264652349722, 0.8506022320375286, 1.0, -1.6574216234556092, 0.6969561115683731 },
    { 0.00484059249938207, -1.6205255273946328, 1.0, -1.708405315619517, 0.9794362558107245 },
    { 17.510825889835424, -1.9999999964348079, 1.0, -1.998449956716741, 0.9984514480270452 },
    { 0.050853130567499585, -1.9999999796341221, 1.0, -1.9998196233002195, 0.9998200568534412 },
    { 0.00009506002944922905, 2.0, 1.0, -1.9722337291952663, 0.972613969313063 },
};
constexpr double offsetFilterInterStageGain = 30.0;

// 10th-order elliptic high-pass near 7 kHz: finds sudden steps in the reduction curve.
constexpr GainSection transientHighPass[5] = {
    { 0.9903473248096617, -1.5138969653853278, 1.0, -1.0322911891347668, 0.7898860788544855 },
    { 1.1052677798679171, -1.6447174975173682, 1.0, -0.8207294941324019, 0.5827291354163066 },
    { 1.3864211323372433, -1.8266830152669158, 1.0, -0.5193302760867682, 0.3008581328849924 },
    { 3.6603168922929745, -1.976876277626863, 1.0, -0.2484705588241866, 0.050861311231050504 },
    { 0.013291461171108054, -1.4508860547336826, 1.0, -1.160358984851396, 0.9355082817457053 },
};

constexpr OnePole lowPass250 { 0.016100455534600336, 0.9677990889307994 };
constexpr OnePole lowPass3_5 { 0.0002290220052370726, 0.9995419559895259 };
constexpr OnePole lowPass3 { 0.00019631099779788275, 0.9996073780044044 };
constexpr OnePole lowPass1_5 { 9.816513340062692e-05, 0.9998036697331988 };

// The envelope of a sample without reduction: 10^0 x 0.4825 + 0.518.
constexpr double unitEnvelope = 1.0 * 0.4825 + 0.518;

// Largest running maximum whose window average is certain to stay below the
// threshold 1/1.035142166679344 (0.966), whatever the rounding of the sum.
constexpr double quietRunningMaximum = 0.96;

// Each value is stored twice, taps apart, so a window never wraps.
template <std::size_t Length>
void push(double (&history)[Length][2], int position, const double (&value)[2])
{
    for (int c = 0; c < 2; ++c)
        history[position][c] = history[position + static_cast<int>(Length / 2)][c] = value[c];
}

// Per channel, the window applied to the last Taps values (newest first), summed in tap order.
template <std::size_t Taps>
void average(const double (&history)[2 * Taps][2], int position, const double (&window)[Taps], double (&average)[2])
{
    const double(*newest)[2] = history + position + Taps;
    double left = 0.0;
    double right = 0.0;
    for (int k = 0; k < static_cast<int>(Taps); ++k)
    {
        left += window[k] * newest[-k][0];
        right += window[k] * newest[-k][1];
    }
    average[0] = left;
    average[1] = right;
}

// The offset's 5-100 Hz movement, from the offsets of the previous sample.
void offsetMovement(OutputStageState& state, double (&movement)[2])
{
    double x[2] = { state.reductionOffset[0], state.reductionOffset[1] };
    stepStereoGainSections(state.offsetFilter, x, offsetFilter, 5);
    for (int c = 0; c < 2; ++c)
        x[c] *= offsetFilterInterStageGain;
    stepStereoGainSections(state.offsetFilter + 5, x, offsetFilter + 5, 3);
    movement[0] = x[0];
    movement[1] = x[1];
}

void advanceTransientHold(OutputStageState& state, const double (&d)[2], const double (&total)[2])
{
    double f[2] = { d[0], d[1] };
    stepStereoGainCascade(state.transientHighPass, f, transientHighPass);
    for (int c = 0; c < 2; ++c)
    {
        const double fl = stepOnePoleLowPass(state.transientLowPass3_5[c], f[c], lowPass3_5);
        double& flag = state.transientFlag[c];
        double cond = std::max(0.9 * f[c] - fl, 0.0) > 7.0 ? 1.0 : 0.0;
        cond = std::max(cond, 1e-15);
        if (std::max(cond - flag, 0.000316) <= 0.3)
            cond = 0.0;
        flag += (cond - flag) * (cond - flag > 0.1 ? 1.0 : 0.025);
        state.reductionHold[c] = flag > 0.84 ? total[c] : 0.0;
    }
}
} // namespace

void initialiseOutputStage(OutputStageState& state)
{
    {
        // The same sum as a history full of unit envelopes gives.
        double history[2 * OutputStageState::divisorTaps][2];
        const double unit[2] = { unitEnvelope, unitEnvelope };
        for (int p = 0; p < OutputStageState::divisorTaps; ++p)
            push(history, p, unit);
        average(history, OutputStageState::divisorTaps - 1, generated::divisorWindow, state.unitEnvelopeAverage);
    }
    for (auto& pair : state.limiterDelayLine)
        pair[0] = pair[1] = 0.0;
    state.delayPosition = 0;
    for (int c = 0; c < 2; ++c)
    {
        state.reductionOffset[c] = 0.0;
        state.releaseFollower[c] = 0.0;
        state.reductionHold[c] = 0.0;
        state.transientFlag[c] = 0.0;
    }
}

void stepGainSmoothing(OutputStageState& state, const double (&runningMaximum)[2], double (&divisor)[2])
{
    constexpr int reductionTaps = OutputStageState::reductionTaps;
    const bool quiet = runningMaximum[0] <= quietRunningMaximum && runningMaximum[1] <= quietRunningMaximum;
    state.quietReductionRun = quiet ? std::min(state.quietReductionRun + 1, reductionTaps) : 0;

    double db[2] = { 0.0, 0.0 };
    push(state.reductionHistory, state.reductionPosition, runningMaximum);
    if (state.quietReductionRun < reductionTaps)
    {
        double averaged[2];
        average(state.reductionHistory, state.reductionPosition, generated::reductionWindow, averaged);
        for (int c = 0; c < 2; ++c)
        {
            // Below the threshold the logarithm of 1 is 0; skipping it saves a log10 per sample.
            const double scaled = averaged[c] * 1.035142166679344;
            db[c] = scaled > 1.0 ? 20.0 * std::log10(scaled) : 0.0;
        }
    }
    state.reductionPosition = (state.reductionPosition + 1) % OutputStageState::reductionTaps;

    const double peak = std::max(std::max(db[0], db[1]), 1e-15);

    double movement[2];
    offsetMovement(state, movement);

    double total[2];
    double d[2];
    for (int c = 0; c < 2; ++c)
    {
        double& offset = state.reductionOffset[c];
        const double excess = clampCore(db[c] - offset, 0.0, 1.185);
        d[c] = db[c] + state.reductionHold[c];
        const double e = stepOnePoleLowPass(state.lowPass250[c], d[c], lowPass250);

        const double pz = std::min(std::fabs(movement[c]), 0.98);
        const double q = std::max(std::max(pz, stepOnePoleLowPass(state.lowPass3[c], pz, lowPass3)),
                                  stepOnePoleLowPass(state.lowPass1_5[c], pz, lowPass1_5));
        double release = clampCore(1.0 - q, 0.25, 1.0);

        double& follower = state.releaseFollower[c];
        const double x = stepOnePoleLowPass(state.lowPass3_5[c], excess, lowPass3_5);
        const double delta = x - follower;
        const double fall = std::max(x, excess) > 2.0 ? 0.00025 : 5e-06;
        follower += std::max(delta, 0.0) + fall * std::min(delta, 0.0);
        if (follower > 0.9999)
            release = 0.1 * release;

        const double target = std::max(peak - offset, 0.000316) > 0.3 ? peak : 0.0;
        const double rate = target - offset > 0.1 ? 0.01 : clampCore(release, 0.0, 0.8);
        offset += rate * (target - offset);

        const double upper = std::max(e - d[c], 0.0) + d[c];
        total[c] = std::max(offset - upper, 0.0) + upper;
    }

    double envelope[2];
    for (int c = 0; c < 2; ++c)
        envelope[c] = powSnf(10.0, std::max(total[c], 0.0) * 0.05) * 0.4825 + 0.518;
    constexpr int divisorTaps = OutputStageState::divisorTaps;
    const bool unit = envelope[0] == unitEnvelope && envelope[1] == unitEnvelope;
    state.unitEnvelopeRun = unit ? std::min(state.unitEnvelopeRun + 1, divisorTaps) : 0;
    push(state.divisorHistory, state.divisorPosition, envelope);
    if (state.unitEnvelopeRun < divisorTaps)
        average(state.divisorHistory, state.divisorPosition, generated::divisorWindow, divisor);
    else
    {
        divisor[0] = state.unitEnvelopeAverage[0];
        divisor[1] = state.unitEnvelopeAverage[1];
    }
    // Only the next step reads the hold, so it advances here.
    advanceTransientHold(state, d, total);
    state.divisorPosition = (state.divisorPosition + 1) % OutputStageState::divisorTaps;
}

void stepOutputStage(OutputStageState& state, const double (&limiterInput)[2], const double (&divisor)[2],
                     double truePeakGain, double masterOutGain, double& outputL, double& outputR)
{
    double* oldest = state.limiterDelayLine[state.delayPosition];
    outputL = ((oldest[0] / divisor[0]) * 0.977) * truePeakGain * masterOutGain;
    outputR = ((oldest[1] / divisor[1]) * 0.977) * truePeakGain * masterOutGain;
    oldest[0] = limiterInput[0];
    oldest[1] = limiterInput[1];
    state.delayPosition = (state.delayPosition + 1) % OutputStageState::lookAhead;
}

} // namespace tarsine
