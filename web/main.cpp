// The program entry in a page. The game runs inside RunGame; its frame loop
// waits for the page by unwinding and rewinding the stack (ASYNCIFY), so
// main's return reaches no caller that would end the program: ending it
// explicitly lets the page hear how the game ended.
#include <emscripten.h>

#include "game/game.h"

int main() {
    emscripten_force_exit(RunGame());
}
