#include "engine/core/MonoBassCodecLowPass.h"

#include "engine/core/EllipticSections.h"
#include "engine/core/GeneratedFilterCoefficients.h"

#include <cmath>

namespace tarsine
{

namespace
{
// Third-order Butterworth high-pass at 25 Hz: a second-order and a first-order section.
constexpr GainSection highPass25Section { 0.9983637567395806, -2.0, 1.0, -1.9967221676279705, 0.9967328593303516 };
constexpr double highPass25FirstOrderGain = 0.9983664252987522;
constexpr double highPass25FirstOrderA1 = -0.9967328505975043;

constexpr GainSection sideHighPass100 { 0.9907866979404268, -2.0, 1.0, -1.981488509144573, 0.9816582826171341 };

constexpr auto codecLowPass15k = ellipticSections(generated::codecLowPass15k);
constexpr auto codecLowPass18k5 = ellipticSections(generated::codecLowPass18k5);

double stepHighPass25(MonoBassCodecLowPassState& state, int channel, double x)
{
    const double y = stepGainSection(state.highPass25Section[channel], x, highPass25Section);
    double& w1 = state.highPass25FirstOrder[channel];
    const double w = highPass25FirstOrderGain * y - highPass25FirstOrderA1 * w1;
    const double out = w - w1;
    w1 = w;
    return out;
}
} // namespace

void stepMonoBass(MonoBassCodecLowPassState& state, double codec, double& left, double& right)
{
    const bool codecOn = clampCore(codec, 0.0, 1.0) > 0.5;

    const double hl = 0.5 * stepHighPass25(state, 0, left);
    const double hr = 0.5 * stepHighPass25(state, 1, right);
    const double side = hl - hr;
    const double mid = hr + hl;
    const double sideHp = stepGainSection(state.sideHighPass100, side, sideHighPass100);

    if (codecOn)
    {
        left = mid + sideHp;
        right = mid - sideHp;
    }
}

void stepCodecLowpass(MonoBassCodecLowPassState& state, double codec, double& left, double& right)
{
    double a[2] = { left, right };
    double b[2] = { left, right };
    stepStereoGainCascade(state.codecLowPass15k, a, codecLowPass15k.sections);
    stepStereoGainCascade(state.codecLowPass18k5, b, codecLowPass18k5.sections);

    const double choice = std::trunc(codec);
    if (choice == 0.0)
        return;
    if (choice == 1.0)
    {
        left = b[0];
        right = b[1];
    }
    else
    {
        left = a[0];
        right = a[1];
    }
}

} // namespace tarsine
