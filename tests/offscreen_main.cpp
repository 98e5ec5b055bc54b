// Entry of the offscreen SDL tests: the dummy video and audio drivers with
// the software renderer unless the caller names others, in a private folder.
#include <stdlib.h>

#include "tests/offscreen.h"

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    return RunTestsInPrivateFolder(argc, argv, "offscreen");
}
