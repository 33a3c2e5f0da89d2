#pragma once

// The band computers stepped band by band, as the lanes must reproduce them, and the resting
// computers and plain inputs the band computers' tests start from.
#include "CoreTestSupport.h"

#include "engine/core/BandComputers.h"

#include <cstdint>
#include <memory>

namespace bandtest
{
using namespace tarsine;

struct Computers
{
    BandGainState bands[numBands];
    BandLevelsState levels;
};

// The band computers stepped one band at a time, in the order the band phase used to.
inline void stepReference(Computers& c, const BandComputerInputs& in, int count, BandComputerOutputs& out)
{
    for (int i = 0; i < count; ++i)
    {
        BandSignals bands = { in.bands[i].low, in.bands[i].mid, in.bands[i].pres, in.bands[i].high };
        const double driveTracking[numBands] = { c.bands[0].driveTracking, c.bands[1].driveTracking,
                                                 c.bands[2].driveTracking, c.bands[3].driveTracking };
        const double trackingMax = bandTrackingMax(in.weights[i], driveTracking, in.activityRatio[i]);
        for (Band band : { bandMid, bandPres, bandHigh, bandLow })
            stepBandGainApply(c.bands[band], in.shared[i], in.bandFactor[i][2 * band], bands[band]);
        const double sawState = stepSawSwitch(c.levels, in.saw[i]);
        for (Band band : { bandLow, bandMid, bandPres, bandHigh })
            stepBandGainDetect(c.bands[band], band, in.shared[i], sawState, bands[band]);
        updateBandMaximum(c.levels, bands);
        for (Band band : { bandLow, bandMid, bandPres, bandHigh })
            updateBandTracking(c.bands[band], band, in.shared[i], in.gateOpen[i], trackingMax);
        out.gained[i] = { bands[bandLow], bands[bandMid], bands[bandPres], bands[bandHigh] };
        for (int band = 0; band < numBands; ++band)
            for (int ch = 0; ch < 2; ++ch)
                out.gain[i][2 * band + ch] = c.bands[band].gain[ch];
    }
}

// Computers at rest, each channel's detector all-pass holding the given value.
inline std::unique_ptr<Computers> restingComputers(double allpass)
{
    auto c = std::make_unique<Computers>();
    setupBandLevels(c->levels);
    for (BandGainState& band : c->bands)
    {
        resetBandGain(band);
        band.allpass[0][0] = band.allpass[1][0] = allpass;
    }
    return c;
}

// Plain inputs for count samples of the given bands: unit band factors, half weights, an open
// gate and the sawtooth from sample 0.
inline std::unique_ptr<BandComputerInputs> plainInputs(CrossoverBands* bands, int count, double density)
{
    auto in = std::make_unique<BandComputerInputs>();
    in->bands = bands;
    for (int i = 0; i < count; ++i)
    {
        for (int lane = 0; lane < 2 * numBands; ++lane)
            in->bandFactor[i][lane] = 1.0;
        for (int band = 0; band < numBands; ++band)
            in->weights[i][band] = 0.5;
        in->activityRatio[i] = 0.5;
        in->shared[i] = makeBandGainShared(density, 1.0, 0.0008);
        in->saw[i] = sawSwitchTiming(0.5, static_cast<std::uint32_t>(i));
        in->gateOpen[i] = 1.0;
    }
    return in;
}
} // namespace bandtest
