#pragma once

#include <cstdint>

namespace tarsine
{

// Minimal-standard generator: advances state and returns a value in (0, 1).
double nextRandom(std::uint32_t& state);

// Power with the numeric library's special cases handled explicitly.
double powSnf(double base, double power);

// Remainder with the sign of the dividend.
double remainderSnf(double x, double y);

// remainderSnf for 0 <= x and a y > 0 that is not a whole number, with x / y below
// 2^31: the same result, without the bit-by-bit long division of the library's fmod.
double remainderSnfOfPositive(double x, double y);

} // namespace tarsine
