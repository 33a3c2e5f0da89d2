#pragma once

namespace offlinehost
{
// The sample rates the host reads and writes: from telephone audio to the highest studio rate.
// A rate outside this range is a damaged header; the plug-in's preparation grows with the rate,
// so believing one could take all of the machine's memory.
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 384000.0;
} // namespace offlinehost
