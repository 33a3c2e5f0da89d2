/*
 * Replaces the C allocation functions so that each bumps a per-thread tally, then forwards to
 * glibc's own entry point; free only forwards, so releases never count. ScopedAllocationCount
 * snapshots the tally and turns counting on for its thread, count() gives the growth since then,
 * and the destructor turns counting off.
 */
#include "AllocationCounter.h"

#include <cstddef>

// glibc's own entry points, to which the replacements below forward.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// Per thread, so allocations on other threads never reach a test's count; the total is never
// reset, only differenced.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation()
{
    if (counting)
        ++allocations;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12 /* ENOMEM */;
}

void free (void* pointer) { __libc_free (pointer); }
}

ScopedAllocationCount::ScopedAllocationCount() : startCount (allocations) { counting = true; }

// Nested scopes share the flag: an inner scope ending stops the count of an outer one still alive.
ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }

std::size_t ScopedAllocationCount::count() const { return allocations - startCount; }
