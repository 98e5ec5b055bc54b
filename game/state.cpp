// The game's single state record and the helpers every phase update shares:
// the press counter, the fresh-press test and the slot reset.
#include "game/state.h"

#include "platform/platform.h"

GameState game;

void TrackPress() {
    game.mouseButtons = GetMouseButtons();
    if (game.mouseButtons & kLeftButtonBit) {
        // A held button ages the press until it rests at 0: a press is fresh
        // for four frames and never becomes a second click.
        if (game.pressCounter != 0) {
            game.pressCounter -= 1;
        }
    } else {
        game.pressCounter = kButtonUpPressCounter;
    }
}

bool IsPressFresh() {
    return game.pressCounter >= kFreshPressLast && game.pressCounter <= kFreshPressFirst;
}

void ResetPetals() {
    game.currentPetal = 0;
    for (PetalSlot& slot : game.petals) {
        slot.cut = false;
        slot.active = false;
        slot.drift = 0.0f;
    }
}
