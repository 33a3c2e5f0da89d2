// What holds the band computers back, in every form they run in (the band-by-band steps and
// the lanes, baseline and AVX): the gain's hold at 0.68 of the slow follower, the release
// floor that the LOW band's drive tracking sets at 0.562341 of itself, and the band activity
// that counts the HIGH band at twice its level.
#include "BandComputersTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tarsine;
using namespace bandtest;

namespace
{
enum class Form
{
    bandByBand,
    baselineLanes,
    avxLanes
};

std::string nameOf(Form form)
{
    return form == Form::bandByBand ? "band by band" : form == Form::baselineLanes ? "baseline lanes" : "AVX lanes";
}

std::vector<Form> formsHere()
{
    std::vector<Form> forms = { Form::bandByBand, Form::baselineLanes };
    if (bandComputersHaveAvx())
        forms.push_back(Form::avxLanes);
    return forms;
}

void stepComputers(Form form, Computers& c, const BandComputerInputs& in, int count, BandComputerOutputs& out)
{
    if (form == Form::bandByBand)
        stepReference(c, in, count, out);
    else
        stepBandComputers(c.bands, c.levels, in, count, out,
                          form == Form::avxLanes ? BandLaneSet::avx : BandLaneSet::sse2);
}

// After a loud passage has raised the slow follower G, a quiet band's gain recovers only as G
// falls: it stays at 1 - 0.68 G while G decays by 4.167e-05 of itself per sample (the band's
// level has fallen under rho G, so G's target is 0).
TEST(BandComputerHolds, QuietBandsGainStaysAtOneLess068OfTheSlowFollower)
{
    constexpr double heldLevel = 0.5;
    constexpr int count = bandComputerBlockLength;
    constexpr int blocks = 75; // 0.1 s
    for (Form form : formsHere())
    {
        auto c = restingComputers(0.0);
        for (BandGainState& band : c->bands)
            band.slowFollower[0] = band.slowFollower[1] = heldLevel;
        std::vector<CrossoverBands> silent(count, CrossoverBands {});
        auto in = plainInputs(silent.data(), count, 0.5);
        auto out = std::make_unique<BandComputerOutputs>();
        for (int block = 0; block < blocks; ++block)
            stepComputers(form, *c, *in, count, *out);

        const double slowFollower = heldLevel * std::pow(1.0 - 4.167e-05, count * blocks);
        // The 250 Hz low-pass lags the falling hold by about 31 samples' worth of its fall.
        for (int band = 0; band < numBands; ++band)
        {
            EXPECT_NEAR(c->bands[band].slowFollower[0], slowFollower, 1e-12) << nameOf(form) << ", band " << band;
            for (int lane = 2 * band; lane < 2 * band + 2; ++lane)
                EXPECT_NEAR(out->gain[count - 1][lane], 1.0 - 0.68 * slowFollower, 5e-4)
                    << nameOf(form) << ", lane " << lane;
        }
    }
}

// The release floor of every band is the tracking maximum less 0.01; where the LOW band's
// drive tracking leads, its term is 0.562341 of it, times its start-up weight and the
// activity ratio.
TEST(BandComputerHolds, LowBandsDriveTrackingSetsTheReleaseFloorAt0562341OfItself)
{
    const double tracking[numBands] = { 8.0, 3.0, 2.0, 1.0 }; // LOW, MID, PRES, HIGH
    constexpr double weight = 0.95;
    constexpr double activityRatio = 0.7;
    for (Form form : formsHere())
    {
        auto c = restingComputers(0.0);
        for (int band = 0; band < numBands; ++band)
            c->bands[band].driveTracking = tracking[band];
        std::vector<CrossoverBands> silent(1, CrossoverBands {});
        auto in = plainInputs(silent.data(), 1, 0.5);
        for (double& w : in->weights[0])
            w = weight;
        in->activityRatio[0] = activityRatio;
        auto out = std::make_unique<BandComputerOutputs>();
        stepComputers(form, *c, *in, 1, *out);

        const double floor = weight * tracking[bandLow] * 0.562341 * activityRatio - 0.01;
        for (int band = 0; band < numBands; ++band)
            EXPECT_NEAR(c->bands[band].releaseFloor, floor, 1e-12) << nameOf(form) << ", band " << band;
    }
}

// Steady band peaks: the band activity counts a quarter for each band whose level stands
// above the slow maximum, 0.4 of the loudest level, and takes the HIGH band's level twice.
TEST(BandComputerHolds, BandActivityCountsTheHighBandAtTwiceItsLevel)
{
    struct Case
    {
        double highPeak; // the other three bands' peaks are 1
        double activity;
    };
    // Twice 0.3 is above 0.4, twice 0.15 is not.
    const Case cases[] = { { 0.3, 1.0 }, { 0.15, 0.75 } };
    constexpr int count = bandComputerBlockLength;
    constexpr int blocks = 750; // 1 s, many times the 2 Hz low-pass's time constant
    for (const Case& k : cases)
        for (Form form : formsHere())
        {
            const double peaks[numBands] = { 1.0, 1.0, 1.0, k.highPeak };
            // Levels and slow maximum settled on the peaks (a one-pole's state is half its output).
            auto s = std::make_unique<BandLevelsState>();
            setupBandLevels(*s);
            for (int band = 0; band < numBands; ++band)
                s->bandLevelLowPass[band] = 0.5 * peaks[band];
            s->slowMaximumLowPass = 0.5 * 0.4;

            double peak[count][numBands];
            double noise[count] = {};
            double aboveFloor[count];
            for (int i = 0; i < count; ++i)
            {
                std::copy(peaks, peaks + numBands, peak[i]);
                aboveFloor[i] = 1.0;
            }
            double releaseBase[count];
            double ratio[count];
            for (int block = 0; block < blocks; ++block)
                if (form == Form::bandByBand)
                    for (int i = 0; i < count; ++i)
                        releaseBase[i] = stepBandActivityLevels(*s, peak[i], noise[i], aboveFloor[i]);
                else
                    stepBandActivityLevelsOverBlock(*s, peak, noise, aboveFloor, count, releaseBase, ratio,
                                                    form == Form::avxLanes ? BandLaneSet::avx : BandLaneSet::sse2);

            EXPECT_NEAR(s->bandActivity, k.activity, 1e-4) << nameOf(form) << ", HIGH peak " << k.highPeak;
            EXPECT_NEAR(releaseBase[count - 1], 0.0008333 * k.activity, 1e-7)
                << nameOf(form) << ", HIGH peak " << k.highPeak;
        }
}
} // namespace
