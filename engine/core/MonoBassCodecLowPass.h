#pragma once

#include "engine/core/FilterPrimitives.h"

namespace tarsine
{

// Codec conditioning of the main signal: with a codec chosen the content below
// 25 Hz is removed, the bass below 100 Hz is folded to mono, and the pair is
// band-limited by the codec's elliptic low-pass. With the codec Off the pair
// passes untouched. Every filter runs on every sample so that switching the
// codec brings in an already settled path.
struct MonoBassCodecLowPassState
{
    SectionState highPass25Section[2];
    double highPass25FirstOrder[2] {};
    SectionState sideHighPass100;
    StereoGainSectionState codecLowPass15k[5];
    StereoGainSectionState codecLowPass18k5[5];
};

// 25 Hz high-pass, mid/side split, 100 Hz side high-pass and recombination.
void stepMonoBass(MonoBassCodecLowPassState& state, double codec, double& left, double& right);

// Both elliptic cascades on both channels; the codec choice selects the output.
void stepCodecLowpass(MonoBassCodecLowPassState& state, double codec, double& left, double& right);

// stepMonoBass then stepCodecLowpass on each of count (at most 64) pairs in place, in order.
void stepMonoBassCodecBlock(MonoBassCodecLowPassState& state, double codec, double (*x)[2], int count);

} // namespace tarsine
