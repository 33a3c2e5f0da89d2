#pragma once

#include "engine/core/EngineState.h"

#include <cstdint>

namespace tarsine
{

// Sets up every stage of the main chain and restarts the random generators.
void setupMainChain(EngineState& s);

} // namespace tarsine
