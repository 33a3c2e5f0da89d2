#pragma once

#include "engine/core/EngineState.h"

namespace tarsine
{

// The main chain in phases, each run over the samples of s.block before the next starts.
// A phase reads what earlier phases left in the block and its own stages' states only, so
// running the phases one after another over a block gives the same result as running the
// whole chain one sample at a time.

// The step's copies of the control values, the loudness target's smoother and every
// sample's random draw.
void stepSourcesPhase(EngineState& s, int count);

// Input stage, crossover and freeze gate.
void stepHeadPhase(EngineState& s, int count);

// Band levels, the four band gain computers, the first soft clip and the band feedback,
// sample by sample: what they do at one sample feeds their next.
void stepBandPhase(EngineState& s, int count);

// Mono bass, codec low-pass, high-frequency side chain, bass divider and AAC equaliser.
void stepConditioningPhase(EngineState& s, int count);

// The limiter's side chain and the leveler.
void stepLimiterPhase(EngineState& s, int count);

// The limiter's gain smoothing and the delayed, divided output.
void stepOutputPhase(EngineState& s, int count);

// The output's loudness meter, integrated loudness and published loudness values.
void stepLoudnessPhase(EngineState& s, int count);

// Advances the sample counter and leaves the last sample's output and meter gains in the
// one-sample fields.
void finishBlock(EngineState& s, int count);

} // namespace tarsine
