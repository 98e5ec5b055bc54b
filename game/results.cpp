// The results screen's rules: the cut petals are counted, a frame clock
// reveals the results in four stages, a held click skips to the end, and a
// fresh click once everything shows returns to the title.
#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"

void UpdateResults() {
    TrackPress();
}
