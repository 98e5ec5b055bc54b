// The rules' promises about GameState that must hold at the end of every
// frame, checked from the state before and after one frame. Shared by the
// whole-game replay and the soak.
#pragma once

#include <string>
#include <vector>

#include "game/state.h"

// Appends one line per broken promise to `faults`; returns how many it added.
int CheckFrameInvariants(const GameState& before, const GameState& after,
                         std::vector<std::string>& faults);
