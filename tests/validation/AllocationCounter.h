#pragma once
// Counts heap allocations made by the calling thread while a ScopedAllocationCount is alive.
// The test binary that links AllocationCounter.cpp replaces malloc and its relatives for the whole
// process, so allocations inside a loaded plug-in module are counted too.
#include <cstddef>

class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t count() const;

private:
    std::size_t startCount;
};
