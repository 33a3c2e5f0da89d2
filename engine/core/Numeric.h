#pragma once

#include <cstdint>

// Minimal-standard generator: advances state and returns a value in (0, 1).
double nextRandom(std::uint32_t& state);

// Power with the numeric library's special cases handled explicitly.
double powSnf(double base, double power);

// Remainder with the sign of the dividend.
double remainderSnf(double x, double y);
