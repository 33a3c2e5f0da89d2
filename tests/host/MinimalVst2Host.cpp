/*
 * Loads a VST2 module with dlopen, gets one effect from the named entry point and routes every
 * later request through that effect's dispatcher. On any load failure the constructor sets error
 * and leaves instance null. Every method except the destructor dereferences instance, so callers
 * must check effect() first. The resumed flag ensures a mains-off is sent only after prepare sent
 * mains-on, and the destructor suspends before effClose.
 */
#include "MinimalVst2Host.h"

#include <dlfcn.h>

#include <cstring>

namespace
{
using EntryPoint = AEffect* (*) (audioMasterCallback);

// The standard opcode of the bypass call. The interface header leaves its value unknown, so the
// host states it itself.
constexpr int setBypassOpcode = 44;

// Answers only the version query, with 2400; every other request from the effect gets 0.
VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return 2400;
        default:
            return 0;
    }
}
} // namespace

MinimalVst2Host::MinimalVst2Host (const char* modulePath, const char* entryPoint)
{
    void* handle = dlopen (modulePath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = std::string ("dlopen failed: ") + dlerror();
        return;
    }

    const auto entry = reinterpret_cast<EntryPoint> (dlsym (handle, entryPoint));
    if (entry == nullptr)
    {
        error = std::string (entryPoint) + " not exported";
        return;
    }

    instance = entry (hostCallback);
    // An unexpected magic means the pointer is not an effect, so instance is cleared and the
    // destructor sends nothing.
    if (instance == nullptr || instance->magic != kEffectMagic)
    {
        error = "the entry point did not return an effect";
        instance = nullptr;
        return;
    }

    dispatch (effOpen);
}

MinimalVst2Host::~MinimalVst2Host()
{
    if (instance != nullptr)
    {
        suspend();
        dispatch (effClose);
    }
}

VstIntPtr MinimalVst2Host::dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return instance->dispatcher (instance, opcode, index, value, ptr, opt);
}

std::string MinimalVst2Host::dispatchString (int opcode, int index)
{
    // Zeroing the buffer means the result is "" when the effect writes nothing.
    char text[256] = {};
    dispatch (opcode, index, 0, text);
    return text;
}

VstIntPtr MinimalVst2Host::canDo (const char* feature)
{
    return dispatch (effCanDo, 0, 0, const_cast<char*> (feature));
}

VstIntPtr MinimalVst2Host::setBypass (bool shouldBypass)
{
    return dispatch (setBypassOpcode, 0, shouldBypass ? 1 : 0);
}

void MinimalVst2Host::prepare (double sampleRate, int blockSize)
{
    // Suspending first means the rate and block size change only while the effect is switched off.
    suspend();
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (effSetBlockSize, 0, blockSize);
    dispatch (effMainsChanged, 0, 1);
    resumed = true;
}

void MinimalVst2Host::suspend()
{
    // Mains-off is sent only after prepare, so calling this twice or destroying an unprepared host
    // sends nothing.
    if (resumed)
        dispatch (effMainsChanged, 0, 0);
    resumed = false;
}

void MinimalVst2Host::process (float* const* inputs, float* const* outputs, int numSamples)
{
    instance->processReplacing (instance, const_cast<float**> (inputs), const_cast<float**> (outputs), numSamples);
}

std::vector<char> MinimalVst2Host::getChunk()
{
    void* data = nullptr;
    // The call returns the size and points data at the effect's bytes, which are copied into the
    // returned vector.
    const auto size = dispatch (effGetChunk, 0, 0, &data);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    return { bytes, bytes + size };
}

void MinimalVst2Host::setChunk (const void* data, size_t size)
{
    dispatch (effSetChunk, 0, (VstIntPtr) size, const_cast<void*> (data));
}
