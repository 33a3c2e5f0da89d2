/*
 * Chooses at run time between the AVX and baseline block forms: AVX runs only on x86 processors
 * reporting it, while no caller requires baseline forms.
 */
#include "engine/core/InstructionSetChoice.h"

#include <atomic>

namespace tarsine
{

namespace
{
std::atomic<bool> baselineFormsRequired { false };
}

bool avxFormsInUse()
{
#if defined(__x86_64__) || defined(__i386__)
    return ! baselineFormsRequired.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

void requireBaselineForms(bool baselineOnly)
{
    baselineFormsRequired.store(baselineOnly, std::memory_order_relaxed);
}

} // namespace tarsine
