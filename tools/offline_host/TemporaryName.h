#pragma once
#include <string>

namespace offlinehost
{
// The hidden name a new file has beside its target until it is complete: ".NAME_temp", eight hex
// digits drawn at random and the target's extension (".out_temp0a1b2c3d.wav" for "out.wav"). Where
// that would be longer than the folder allows (nameMax bytes), NAME is shortened, at a character
// boundary, so that it fits wherever the target's own name fits.
std::string hiddenTemporaryName (const std::string& targetName, long nameMax);
} // namespace offlinehost
