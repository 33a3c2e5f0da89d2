#pragma once

#include <cstdint>
#include <cstring>

// A double's bits, for comparisons that tell -0 from +0 and one not-a-number from another.
inline std::uint64_t bitsOf(double x)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
