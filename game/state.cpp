// The game's single state record and the press counter and slot reset that
// every phase update shares.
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

void ResetPetals() {
    game.currentPetal = 0;
    for (PetalSlot& slot : game.petals) {
        slot.cut = false;
        slot.active = false;
        slot.drift = 0.0f;
    }
}
