// Checks the built VST2 module through the bare VST2 calling convention: no framework on the
// host side, only the module's entry point, its dispatcher and processReplacing.
#include "ExpectedPluginIdentity.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using EntryPoint = AEffect* (*) (audioMasterCallback);

VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return 2400;
        case audioMasterGetSampleRate:
            return 48000;
        case audioMasterGetBlockSize:
            return 512;
        default:
            return 0;
    }
}

// The module stays loaded for the rest of the process: the framework inside it keeps a message
// thread that must not lose its code.
EntryPoint findEntryPoint()
{
    static void* handle = dlopen (TARSINE_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    return reinterpret_cast<EntryPoint> (dlsym (handle, "VSTPluginMain"));
}

std::string dispatchString (AEffect* effect, int opcode, int index = 0)
{
    char text[256] = {};
    effect->dispatcher (effect, opcode, index, 0, text, 0.0f);
    return text;
}

class Vst2MinimalHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto entry = findEntryPoint();
        ASSERT_NE (entry, nullptr) << "VSTPluginMain not found in " << TARSINE_VST2_PATH << ": " << dlerror();
        effect = entry (hostCallback);
        ASSERT_NE (effect, nullptr);
        ASSERT_EQ (effect->magic, kEffectMagic);
        effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
    }

    void TearDown() override
    {
        if (effect != nullptr)
            effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    }

    AEffect* effect = nullptr;
};
} // namespace

TEST_F (Vst2MinimalHost, IdentifiesItselfWithNameIdVersionAndStereoBuses)
{
    EXPECT_EQ (dispatchString (effect, effGetEffectName), expected::pluginName);
    EXPECT_EQ (effect->uniqueID, (VstInt32) CCONST ('T', 'q', 'v', 'd'));
    EXPECT_EQ (effect->version, 0x010015); // 1.0.21
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->initialDelay, expected::latencySamples);
    EXPECT_NE (effect->flags & effFlagsCanReplacing, 0);
    EXPECT_NE (effect->processReplacing, nullptr);
}

TEST_F (Vst2MinimalHost, ExposesTheSixteenParametersInTableOrder)
{
    ASSERT_EQ (effect->numParams, (int) expected::parameterNames.size());

    for (int i = 0; i < effect->numParams; ++i)
        EXPECT_EQ (dispatchString (effect, effGetParamName, i), expected::parameterNames[(size_t) i]) << "index " << i;
}

TEST_F (Vst2MinimalHost, ProcessReplacingTurnsABlockOfSignalIntoFiniteOutput)
{
    constexpr int blockSize = 512;
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher (effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    std::vector<float> inL (blockSize), inR (blockSize), outL (blockSize, NAN), outR (blockSize, NAN);
    for (int i = 0; i < blockSize; ++i)
        inL[(size_t) i] = inR[(size_t) i] = 0.25f * (float) std::sin (2.0 * M_PI * 1000.0 * i / 48000.0);

    float* inputs[] = { inL.data(), inR.data() };
    float* outputs[] = { outL.data(), outR.data() };

    for (int block = 0; block < 4; ++block)
    {
        effect->processReplacing (effect, inputs, outputs, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]))
                << "block " << block << " sample " << i;
        }
    }

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
}
