// Writes the game's ten asset files, the six pictures and four sounds, into
// one folder (DATA by default), and with a second folder the game's icon
// into that one (packaging/icons), entirely from the drawing and synthesis code
// in tools/: no file is read, no clock or system font is consulted, and the
// random numbers are seeded with constants, so the output is the same to the
// byte on every run. Regenerate the committed assets from the repository
// root with
//
//   cmake --build build --target assets
//
// or, once built, ./build/tools/make_assets DATA packaging/icons
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/art.h"
#include "tools/icon.h"
#include "tools/picture.h"
#include "tools/sounds.h"
#include "tools/wave.h"

int main(int argc, char** argv) {
    if (argc > 3) {
        std::fprintf(stderr, "usage: %s [FOLDER [ICON_FOLDER]]   (default: DATA, no icons)\n",
                     argv[0]);
        return 2;
    }
    const std::string folder = std::string(argc >= 2 ? argv[1] : "DATA") + "/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);  // a failure shows when writing

    const Picture background = art::MakeBackground();
    const Picture swordsman = art::MakeSwordsman(background);
    bool ok = WriteBmp(folder + "BG.bmp", background);
    ok = WriteBmp(folder + "sakura.bmp", art::MakeTree(background)) && ok;
    ok = WriteBmp(folder + "bushi.bmp", swordsman) && ok;
    ok = WriteBmp(folder + "blur.bmp", art::MakeTrail(background, swordsman)) && ok;
    ok = WriteBmp(folder + "hana.bmp", art::MakePetals()) && ok;
    ok = WriteBmp(folder + "GAMEOVER.bmp", art::MakeBanner()) && ok;

    ok = WriteWav(folder + "tm2_hit000.wav", sound::kSoundRateHz, sound::MakeCut()) && ok;
    ok = WriteWav(folder + "tm2_put003.wav", sound::kSoundRateHz, sound::MakeThud()) && ok;
    ok = WriteWav(folder + "tm2_metalhit001.wav", sound::kSoundRateHz, sound::MakeClang()) && ok;
    ok = WriteWav(folder + "tm2_swing000.wav", sound::kSoundRateHz, sound::MakeWhoosh()) && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the assets into %s\n", argv[0], folder.c_str());
        return 1;
    }
    if (argc == 3) {
        std::filesystem::create_directories(argv[2], error);
        if (!art::WriteIcons(argv[2])) {
            std::fprintf(stderr, "%s: cannot write the icons into %s\n", argv[0], argv[2]);
            return 1;
        }
    }
    return 0;
}
