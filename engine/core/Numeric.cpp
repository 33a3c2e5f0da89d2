#include "engine/core/Numeric.h"

#include <cmath>
#include <limits>

namespace tarsine
{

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

namespace
{
// Veltkamp's split: hi holds the upper 26 bits of a, hi + lo == a exactly.
void split(double a, double& hi, double& lo)
{
    const double c = 134217729.0 * a; // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// x - k * y, exact whenever that difference is a double: Dekker's product gives
// k * y as p + e without rounding; x - p is exact because p lies within a factor two
// of x (Sterbenz), so one rounding of (x - p) - e is left, and a result that is a
// double is not changed by it.
double exactDifference(double x, double k, double y)
{
    const double p = k * y;
    double kh, kl, yh, yl;
    split(k, kh, kl);
    split(y, yh, yl);
    const double e = ((kh * yh - p) + kh * yl + kl * yh) + kl * yl;
    return (x - p) - e;
}
} // namespace

double remainderSnfOfPositive(double x, double y)
{
    // The same near-whole quotient test as remainderSnf, on the same quotient. With
    // 0 <= q < 2^31 its whole part k is exact, q - k is exact and below one, so the
    // nearest whole number (halves away from zero, as std::round) is k or k + 1.
    const double q = x / y;
    double k = static_cast<double>(static_cast<std::int64_t>(q));
    const double nearest = q - k >= 0.5 ? k + 1.0 : k;
    if (std::fabs(q - nearest) <= 2.220446049250313e-16 * std::fabs(q))
        return std::copysign(0.0, x);

    // The remainder is x - k * y for the whole k below x / y, which a rounded
    // quotient can miss by one either way; the remainder itself is always a double.
    if (k == 0.0)
        return x;
    double r = exactDifference(x, k, y);
    if (r < 0.0)
    {
        k -= 1.0;
        r = k == 0.0 ? x : exactDifference(x, k, y);
    }
    else if (r >= y)
    {
        k += 1.0;
        r = exactDifference(x, k, y);
    }
    return r;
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

} // namespace tarsine
