// Entry of the offscreen SDL tests: a private folder for fixtures and the
// single-copy lock, and the dummy video and audio drivers with the software
// renderer unless the caller names others.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/offscreen.h"

std::string fixtureDir;

int main(int argc, char** argv) {
    char folderTemplate[] = "/tmp/solmeto-offscreen-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) {
        return 1;
    }
    fixtureDir = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const std::string cleanup = "rm -rf '" + fixtureDir + "'";
    return std::system(cleanup.c_str()) == 0 ? result : 1;
}
