#pragma once
// A bare VST2 host: loads a module with dlopen, calls its entry point with a host callback of its
// own and drives the effect through its dispatcher. No framework on the host side.
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <string>
#include <vector>

class MinimalVst2Host
{
public:
    // Loads the module (kept loaded for the rest of the process: the framework inside it keeps a
    // message thread whose code must stay mapped) and creates and opens one effect through the
    // named entry point ("VSTPluginMain", or "main" as older hosts call it).
    explicit MinimalVst2Host (const char* modulePath, const char* entryPoint = "VSTPluginMain");
    ~MinimalVst2Host();

    MinimalVst2Host (const MinimalVst2Host&) = delete;
    MinimalVst2Host& operator= (const MinimalVst2Host&) = delete;

    AEffect* effect() const { return instance; }
    const std::string& loadError() const { return error; }

    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    std::string dispatchString (int opcode, int index = 0);

    // The effect's answer to "can you do <feature>?": 1 yes, -1 no, 0 don't know.
    VstIntPtr canDo (const char* feature);

    // The host's standard bypass call, for effects that said they can do "bypass".
    VstIntPtr setBypass (bool shouldBypass);

    // Suspends, sets rate and block size, resumes.
    void prepare (double sampleRate, int blockSize);
    void suspend();

    // Processes a stereo block (non-interleaved).
    void process (float* const* inputs, float* const* outputs, int numSamples);

    std::vector<char> getChunk();
    void setChunk (const void* data, size_t size);

private:
    AEffect* instance = nullptr;
    std::string error;
    bool resumed = false;
};
