/*
 * Indexes the four bands 0 to 3; numBands sizes per-band arrays such as BandSignals.
 */
#pragma once

#include "engine/core/KWeighting.h"

namespace tarsine
{

enum Band
{
    bandLow = 0,
    bandMid = 1,
    bandPres = 2,
    bandHigh = 3,
    numBands = 4
};

using BandSignals = StereoSample[numBands];

} // namespace tarsine
