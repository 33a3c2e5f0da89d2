#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// The plug-in's bypass: the processed (wet) block crossfaded against the input (dry) delayed by the
// plug-in's whole-sample latency, with the linear rule and a 50 ms ramp on every change of the
// proportion. Its output is the framework's dry/wet mixer's (DryWetMixer<float>, linear rule, its
// first-order allpass delay line at the same whole-sample latency) bit for bit, but it delays the
// dry path a block at a time instead of a sample at a time, and finite samples of any size never
// make it give NaN or infinity, where the framework's mixer would.
//
// At a whole-sample latency L the allpass's coefficient is exactly 0, so each dry sample is
//     y[n] = x[n - L] + 0 * (x[n - L + 1] - y[n - 1]).
// Wherever that sum is x[n - L] itself (no -0, subnormal or huge value near it, and no earlier
// NaN) the delay is a plain copy; elsewhere the recursion runs as written, so that a -0 turned
// into +0 or a subnormal read as zero comes out the same. Only a difference of two huge values
// that overflows is taken as the largest finite value of its sign, so that the product is the
// zero the exact difference gives instead of NaN, which would stay in the recursion for good.
// Likewise, during a ramp, a crossfade of two huge values of the same sign whose sum overflows
// gives the largest finite value of that sign.
class BypassMixer
{
public:
    explicit BypassMixer (int latencySamples);

    // Allocates for blocks of up to spec.maximumBlockSize samples and spec.numChannels channels,
    // then resets.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the delay and ends any ramp at its target.
    void reset();

    // 1 passes the wet block, 0 the delayed dry one; a change ramps over 50 ms. Setting the
    // proportion the mixer already has leaves a running ramp alone.
    void setWetMixProportion (float newWetMixProportion);

    // Each push of a dry block is followed by one mix of a wet block of the same size and
    // channels, before the next push.
    void pushDrySamples (const juce::dsp::AudioBlock<const float>& drySamples);
    void mixWetSamples (const juce::dsp::AudioBlock<float>& wetSamples);

private:
    void update();
    void delayDryChannel (float* line, float& previousDry, int numSamples) const;

    int latency;
    int capacity = 0;
    int lineLength = 0;
    int numChannels = 0;
    double sampleRate = 44100.0;
    float mix = 1.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryVolume, wetVolume;

    // Per channel, the latency's worth of earlier input followed by the block being mixed; the
    // block's part becomes the delayed dry signal in place.
    std::vector<float> lines;
    std::vector<float> previousDryOutputs;
    std::vector<float> dryGains, wetGains;

    JUCE_DECLARE_NON_COPYABLE (BypassMixer)
};
