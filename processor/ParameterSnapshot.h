#pragma once

// Raw parameter values at one moment (decibels, percent, LUFS, LU, 0/1 for switches), as
// last handed to the engine. Six of them have no control value in the engine.
struct ParameterSnapshot
{
    float drive = 0.0f;
    float freezeGateThreshold = 0.0f;
    float density = 0.0f;
    float detail = 0.0f;
    float lows = 0.0f;
    float highs = 0.0f;
    float tarsineBass = 0.0f;
    float gateToZero = 0.0f;
    float lufsTarget = 0.0f;
    float lufsDrive = 0.0f;
    float aesLoudnessMode = 0.0f;
    float sixtySecondWindow = 0.0f;
    float truePeak = 0.0f;
    float masterOut = 0.0f;
    bool bypass = false;
    int codec = 0;
    float monoBass = 0.0f;
};
