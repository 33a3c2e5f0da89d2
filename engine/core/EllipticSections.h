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

// Runs the same cascade over both channels, section by section, so the two
// independent chains overlap; each channel sees exactly the single-channel arithmetic.
template <int N>
inline void stepStereoGainCascade(SectionState (&states)[2][N], double (&x)[2], const GainSection (&sections)[N])
{
    for (int i = 0; i < N; ++i)
    {
        x[0] = stepGainSection(states[0][i], x[0], sections[i]);
        x[1] = stepGainSection(states[1][i], x[1], sections[i]);
    }
}
