#pragma once

#include "engine/core/FilterPrimitives.h"
#include "engine/core/GeneratedFilterCoefficients.h"

// A generated elliptic table ({ g, c1, a1, a2 } per section, numerator 1, c1, 1)
// in the core's section form.
struct EllipticCascade
{
    GainSection sections[generated::ellipticSectionCount];
};

constexpr EllipticCascade ellipticSections(const double (&table)[generated::ellipticSectionCount][4])
{
    EllipticCascade result {};
    for (int i = 0; i < generated::ellipticSectionCount; ++i)
        result.sections[i] = GainSection { table[i][0], table[i][1], 1.0, table[i][2], table[i][3] };
    return result;
}
