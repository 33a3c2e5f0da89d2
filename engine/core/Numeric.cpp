#include "engine/core/Numeric.h"

#include <cmath>
#include <limits>

double nextRandom(std::uint32_t& state)
{
    // Schrage's method keeps 16807 * state mod (2^31 - 1) inside 32 bits.
    const std::int32_t hi = static_cast<std::int32_t>(state / 127773u);
    const std::int32_t lo = static_cast<std::int32_t>(state % 127773u);
    std::int32_t next = 16807 * lo - 2836 * hi;
    if (next < 0)
        next += 2147483647;
    state = static_cast<std::uint32_t>(next);
    return static_cast<double>(state) * 4.656612875245797e-10;
}

double powSnf(double base, double power)
{
    if (std::isnan(base) || std::isnan(power))
        return std::numeric_limits<double>::quiet_NaN();

    if (std::isinf(power))
    {
        const double magnitude = std::fabs(base);
        if (magnitude == 1.0)
            return 1.0;
        if ((magnitude > 1.0 && power > 0.0) || (magnitude < 1.0 && power < 0.0))
            return std::numeric_limits<double>::infinity();
        return 0.0;
    }

    if (power == 0.0)
        return 1.0;
    if (power == 1.0)
        return base;
    if (power == -1.0)
        return 1.0 / base;
    if (power == 2.0)
        return base * base;
    if (power == 0.5 && base >= 0.0)
        return std::sqrt(base);
    if (base < 0.0 && power != std::floor(power))
        return std::numeric_limits<double>::quiet_NaN();
    return std::pow(base, power);
}

double remainderSnf(double x, double y)
{
    if (std::isnan(x) || std::isnan(y) || std::isinf(x))
        return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(y))
        return x;

    if (y != std::floor(y))
    {
        const double q = x / y;
        if (std::fabs(q - std::round(q)) <= 2.220446049250313e-16 * std::fabs(q))
            return std::copysign(0.0, x);
    }
    return std::fmod(x, y);
}
