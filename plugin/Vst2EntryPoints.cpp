// The VST2 binary's entry points. They hand the host the framework's effect with one correction to
// its dispatcher: the interface header that the framework is built against leaves the number of the
// standard bypass call unknown, so the framework's wrapper would answer that call with 0 and never
// bypass, though it tells the host that it "can do bypass". The dispatcher installed here passes
// that call on under the number the wrapper listens for; every other call reaches it unchanged.
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>

// The framework's own entry point, renamed in its source for this binary (plugin/CMakeLists.txt).
extern "C" AEffect* tarsineFrameworkVst2Entry (audioMasterCallback host);

namespace
{
// The number that hosts send for the bypass call (value 1 bypasses, 0 processes again).
constexpr int standardSetBypassOpcode = 44;

// The wrapper's number for the same call, whatever the interface header makes it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
constexpr int frameworkSetBypassOpcode = effSetBypass;
#pragma GCC diagnostic pop

// Every effect that the framework makes has the same dispatcher, so one copy serves all of them.
std::atomic<AEffectDispatcherProc> frameworkDispatcher { nullptr };

VstIntPtr dispatch (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    if (opcode == standardSetBypassOpcode)
        opcode = frameworkSetBypassOpcode;

    return frameworkDispatcher.load (std::memory_order_acquire) (effect, opcode, index, value, ptr, opt);
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
{
    auto* effect = tarsineFrameworkVst2Entry (host);

    if (effect != nullptr)
    {
        frameworkDispatcher.store (effect->dispatcher, std::memory_order_release);
        effect->dispatcher = dispatch;
    }

    return effect;
}

// Older hosts look for "main", a name that C++ keeps for the program's own entry point; the
// assembler name gives it to this function instead.
extern "C" __attribute__ ((visibility ("default"))) AEffect* vst2MainEntry (audioMasterCallback host) asm ("main");

extern "C" AEffect* vst2MainEntry (audioMasterCallback host)
{
    return VSTPluginMain (host);
}
