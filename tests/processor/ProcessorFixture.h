/*
 * Shared helpers for the processor tests. It provides a typed processor created the way the
 * plug-in client layer creates one, access to parameters by row of parameterIds in the parameter's
 * own units, and BlockFeeder, which drives processBlock from a sample function. It also provides
 * square and noise generators. BlockFeeder keeps its sample position across calls, so successive
 * runs continue one signal.
 */
#pragma once

#include "processor/ParameterTable.h"
#include "processor/TarsineR7AudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

// A heap-allocated processor as the plug-in client layer makes it.
inline std::unique_ptr<TarsineR7AudioProcessor> makeProcessor()
{
    // The processor is first held as the base type so the cast can be checked.
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto* processor = dynamic_cast<TarsineR7AudioProcessor*> (created.get());
    EXPECT_NE (processor, nullptr);
    // Ownership moves from the base-type pointer to the typed pointer returned below.
    created.release();
    return std::unique_ptr<TarsineR7AudioProcessor> (processor);
}

inline juce::RangedAudioParameter& parameterAt (TarsineR7AudioProcessor& p, int row)
{
    auto* parameter = p.parameters.getParameter (parameterIds[row]);
    EXPECT_NE (parameter, nullptr) << parameterIds[row];
    return *parameter;
}

inline void setRawValue (TarsineR7AudioProcessor& p, int row, float value)
{
    auto& parameter = parameterAt (p, row);
    // The value is given in the parameter's units and converted to 0–1, so the range applies its
    // snapping and clamping.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline float rawValue (TarsineR7AudioProcessor& p, int row)
{
    // Gives the value back in the parameter's own units.
    return p.parameters.getRawParameterValue (parameterIds[row])->load();
}

// Generates one stereo block at a time from a function of the running sample index and
// hands it to the processor, keeping the input for later comparison when asked to.
struct BlockFeeder
{
    std::function<float (int64_t)> signal;
    int blockSize = 480;
    int64_t position = 0;

    void run (TarsineR7AudioProcessor& p, int64_t numSamples, bool hostBypassed = false,
              std::vector<float>* inputs = nullptr, std::vector<float>* outputs = nullptr)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (numSamples > 0)
        {
            // The last block may be short: 1000 samples with blocks of 480 go as 480, 480 and 40.
            const int n = (int) std::min<int64_t> (blockSize, numSamples);
            // Resizing without keeping content and without reallocating reuses the buffer for a
            // short last block.
            buffer.setSize (2, n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                // The index continues from earlier runs, so changing a captured amplitude between
                // runs keeps the wave's phase.
                const float v = signal (position + i);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);

                if (inputs != nullptr)
                    inputs->push_back (v);
            }

            if (hostBypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            if (outputs != nullptr)
                for (int i = 0; i < n; ++i)
                    outputs->push_back (buffer.getSample (0, i));

            position += n;
            numSamples -= n;
        }
    }
};

inline float squareWave (int64_t i, float amplitude, int halfPeriod = 24)
{
    // With the default half period of 24, the period at 48 kHz is 48 samples, or 1 kHz. Every
    // sample is ±amplitude, so peak and RMS both equal the amplitude.
    return ((i / halfPeriod) % 2 == 0) ? amplitude : -amplitude;
}

// Deterministic noise in [-0.5, 0.5).
inline float noiseSample (int64_t i)
{
    // Scrambles the index with a multiply and xor-shifts; the low 16 bits divided by 65536 give
    // [0, 1), which is then shifted down by 0.5.
    auto x = (uint32_t) (i * 2654435761u + 12345u);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (float) (x & 0xffff) / 65536.0f - 0.5f;
}
