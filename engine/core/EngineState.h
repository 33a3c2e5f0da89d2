#pragma once

#include "engine/core/BandFeedback.h"
#include "engine/core/BandGain.h"
#include "engine/core/BandLevels.h"
#include "engine/core/Crossover.h"
#include "engine/core/EngineBlock.h"
#include "engine/core/FreezeGate.h"
#include "engine/core/InputStage.h"
#include "engine/core/IntegratedLoudness.h"
#include "engine/core/LoudnessMeter.h"
#include "engine/core/SoftClip.h"
// second half of the main chain
#include "engine/core/BassDividerAacEqualiser.h"
#include "engine/core/HighFrequencySideChain.h"
#include "engine/core/Leveller.h"
#include "engine/core/LimiterSideChain.h"
#include "engine/core/MonoBassCodecLowPass.h"
#include "engine/core/OutputStage.h"

#include <atomic>
#include <cstdint>

namespace tarsine
{

// The processing core's state record: one per engine, about 170 kB, so it is kept
// off the audio thread's stack. Every member has a zero (or stated) initial value, so
// a newly constructed record is all zeros apart from the control values.
// Plain data plus lock-free atomics for what another thread writes (control
// values) or reads (published loudness, pause flag).
struct EngineState
{
    // ---- step interface ---------------------------------------------------
    double inputL = 0.0;
    double inputR = 0.0;
    // Gains of the six gain-reduction meters (LOW, MID, PRES, HIGH, the limiter, the
    // leveler), each limited to [-0.0001, 1]. They stay linear: the meters need a gain
    // per sample but decibels only when the editor reads them (meterGainToDb).
    double bandMeterGain[4] {};
    double limiterMeterGain = 0.0;
    double levelerMeterGain = 0.0;
    std::atomic<bool> pauseFlag { false };
    bool freezeFlag = false;
    double outputL = 0.0;
    double outputR = 0.0;
    std::atomic<double> momentaryLoudness { 0.0 };
    std::atomic<double> shortTermLoudness { 0.0 };
    std::atomic<double> integratedLoudness { 0.0 };

    // ---- control values (written by the processor, read once per step) ----
    std::atomic<double> lufsTargetGain { 0.316228 };
    std::atomic<double> driveGain { 15.0 };
    std::atomic<double> densityAmount { 0.4 };
    std::atomic<double> detailAmount { 0.0 };
    std::atomic<double> lowsGain { 1.0 };
    std::atomic<double> highsGain { 1.0 };
    std::atomic<double> freezeThresholdGain { 0.03162 };
    std::atomic<double> masterOutGain { 1.0 };
    std::atomic<double> truePeakGain { 0.891251 };
    std::atomic<double> codecChoice { 1.0 };

    // ---- the core's own states ----------------------------------------------
    // The step's copies of nine control values, taken once at its start so a
    // value written during a step takes effect at the next one.
    struct ControlCopies
    {
        double driveGain = 0.0;
        double densityAmount = 0.0;
        double detailAmount = 0.0;
        double lowsGain = 0.0;
        double highsGain = 0.0;
        double freezeThresholdGain = 0.0;
        double masterOutGain = 0.0;
        double truePeakGain = 0.0;
        double codecChoice = 0.0;
    };
    ControlCopies controls;

    // Rounded loudness values wait here until the next even step publishes them.
    struct LoudnessFifo
    {
        double slots[4] {};
        int writePos = 0;
        int readPos = 0;
        int count = 0;
    };

    double smoothedLufsTarget = 0.0;
    double targetSmootherY1 = 0.0;
    double meterFeedRamp = 0.0;
    std::uint32_t sampleCounter = 0;
    int stepParity = 0;
    int frameCounter = 0;
    int longWindowCounter = 0;
    LoudnessFifo momentaryFifo;
    LoudnessFifo shortTermFifo;
    LoudnessMeter loudnessMeter;
    IntegratedLoudnessState integrated;

    // Five minimal-standard generators, one per noise source:
    // 0 input noise, 1 first soft clip, 2 HF peak side chain, 3 limiter side
    // chain, 4 band-peak offsets. randomDraw holds each one's current value in (-1, 1).
    std::uint32_t randomState[5] {};
    double randomDraw[5] {};

    // ---- first half of the main chain ---------------------------------------
    InputStageState inputStage;
    CrossoverFilter crossover;
    BandLevelsState bandLevels;
    FreezeGateState freezeGate;
    BandGainState bandGain[numBands];
    SoftClipState softClip;
    BandFeedbackState bandFeedback;

    // ---- second half of the main chain ----------------------------------------
    MonoBassCodecLowPassState monoBassCodec;
    HighFrequencySideChainState hfSideChain;
    BassDividerState bassDivider;
    AacEqualiserState aacEqualiser;
    LimiterSideChainState limiterSideChain;
    OutputStageState outputStage;
    LevellerState leveller;
    // ---- end of the second half ------------------------------------------------

    EngineBlock block;
};

// Resets the state to its initial values; keeps the control values and the
// states that deliberately run on across re-initialisation.
void initializeEngine(EngineState& s);

// One stereo sample: reads inputL/inputR, writes outputL/outputR and the
// published meter values.
void stepEngine(EngineState& s);

// count (1 to EngineBlock::maxLength) stereo samples: reads block.inputL/inputR, writes
// block.outputL/outputR and block.meterGain, and leaves the last sample's values in the
// one-sample fields as stepEngine does. Bit for bit the same as count calls of stepEngine
// with the control values unchanged between them.
void stepEngineBlock(EngineState& s, int count);

} // namespace tarsine
