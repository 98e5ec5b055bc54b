// The program entry: the whole game runs inside RunGame.
#include "game/game.h"

int main() {
    return RunGame();
}
