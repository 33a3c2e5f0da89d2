#pragma once

#include "engine/core/KWeighting.h"

enum Band
{
    bandLow = 0,
    bandMid = 1,
    bandPres = 2,
    bandHigh = 3,
    numBands = 4
};

using BandSignals = StereoSample[numBands];
