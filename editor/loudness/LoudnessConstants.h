#pragma once

// Values shared by the loudness meters.
namespace loudness
{
constexpr float defaultTarget = -16.0f;
constexpr float emptyHeld = -41.0f;     // a held value that nothing has filled yet
constexpr float emptyBarValue = -60.0f; // bars start below every scale
constexpr int overTargetTickLimit = 750; // 750 ticks of 20 ms: 15 s over the target turns red
constexpr int pollPeriodMs = 20;
constexpr int heldResetPeriodMs = 1000;
} // namespace loudness
