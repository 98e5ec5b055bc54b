// The three phase updates. Each begins by reading the mouse into the press
// counter; the rules of each screen build on that.
#include "game/game.h"
#include "game/state.h"

void UpdateTitle() {
    TrackPress();
}

void UpdatePlay() {
    TrackPress();
}

void UpdateResults() {
    TrackPress();
}
