#include "TemporaryName.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace offlinehost
{
std::string hiddenTemporaryName (const std::string& targetName, long nameMax)
{
    const std::string marker = "_temp";
    const auto fixedBytes = 1 + marker.size() + 8; // the leading dot, the marker and the digits

    const auto dot = targetName.rfind ('.');
    auto extension = dot == std::string::npos || dot == 0 ? std::string() : targetName.substr (dot);
    auto base = targetName.substr (0, targetName.size() - extension.size());

    // An extension that leaves no room is shortened with the rest of the name.
    const auto limit = (size_t) std::max (nameMax, (long) fixedBytes);
    if (fixedBytes + extension.size() > limit)
    {
        base = targetName;
        extension.clear();
    }

    const auto room = limit - fixedBytes - extension.size();
    if (base.size() > room)
    {
        auto cut = room;
        while (cut > 0 && ((unsigned char) base[cut] & 0xC0) == 0x80) // inside a UTF-8 character
            --cut;
        base.resize (cut);
    }

    std::random_device source;
    char digits[9];
    std::snprintf (digits, sizeof (digits), "%08x", (unsigned int) source());
    return "." + base + marker + digits + extension;
}
} // namespace offlinehost
