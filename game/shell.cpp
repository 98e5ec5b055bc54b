// Program start-up, asset loading, the frame loop and shutdown.
//
// The loop has no clock of its own: every speed, wait and countdown counts
// passes, and a pass lasts a sixtieth of a second because PresentFrame
// paces it (one refresh on a 60 Hz display).
#include "game/game.h"
#include "game/layout.h"
#include "game/state.h"
#include "platform/platform.h"

namespace {

constexpr int kRequestedColourBits = 16;     // only changes a full-screen display mode
constexpr int kRequestedRefreshHz = 60;      // only changes a full-screen display mode
constexpr int kSoundPlayBuffers = 3;         // overlapping plays of one sound

const char* const kCaption = "ソルメト";
const char* const kTextFace = "HG教科書体";

}  // namespace

void LoadImages() {
    SetDrawTarget(kBackBufferTarget);
    LoadImageFrames("DATA/bushi.bmp", kSwordsmanFrameCount, kSwordsmanColumns, kSwordsmanRows,
                    kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels, game.bushiFrames,
                    kNoLoadFlag);
    LoadImageFrames("DATA/hana.bmp", kPetalFrameCount, kPetalColumns, kPetalRows,
                    kPetalFrameSidePixels, kPetalFrameSidePixels, game.hanaFrames, kNoLoadFlag);
    LoadImageFrames("DATA/GAMEOVER.bmp", kBannerFrameCount, kBannerColumns, kBannerRows,
                    kBannerWidthPixels, kBannerFrameHeightPixels, game.gameOverFrames,
                    kNoLoadFlag);
    game.sakuraImage = LoadImageFile("DATA/sakura.bmp", kNoLoadFlag);
    game.blurImage = LoadImageFile("DATA/blur.bmp", kNoLoadFlag);
    game.bgImage = LoadImageFile("DATA/BG.bmp", kNoLoadFlag);
}

bool StartGame() {
    SetWindowed(kWindowed);
    SetScreenMode(kScreenWidthPixels, kScreenHeightPixels, kRequestedColourBits,
                  kRequestedRefreshHz);
    SetTextFace(kTextFace, kDefaultCharset);
    SetWindowTitle(kCaption);
    SetLogFileEnabled(0);
    if (PlatformInit() == -1) {
        return false;
    }
    SetDrawTarget(kBackBufferTarget);
    LoadImages();
    game.hitSound = LoadSoundFile("DATA/tm2_hit000.wav", kSoundPlayBuffers, kShareWithNoSound);
    game.putSound = LoadSoundFile("DATA/tm2_put003.wav", kSoundPlayBuffers, kShareWithNoSound);
    game.metalHitSound =
        LoadSoundFile("DATA/tm2_metalhit001.wav", kSoundPlayBuffers, kShareWithNoSound);
    game.swingSound =
        LoadSoundFile("DATA/tm2_swing000.wav", kSoundPlayBuffers, kShareWithNoSound);
    ResetPetals();
    game.gameOver = false;
    game.phase = Title;
    return true;
}

void RunPhaseUpdate() {
    // The phase read here picks the update; a change made inside it shows in
    // this frame's drawing and picks the next frame's update.
    switch (game.phase) {
        case Title:
            UpdateTitle();
            break;
        case Play:
            UpdatePlay();
            break;
        case Results:
            UpdateResults();
            break;
    }
}

void RunFramePass() {
    ClearScreen();
    RunPhaseUpdate();
    RenderScene();
    PresentFrame();
}

void RunFrameLoop() {
    while (PumpMessages() == 0) {
        if (IsKeyDown(kEscapeScanCode) != 0) {
            break;
        }
        RunFramePass();
    }
}

int RunGame() {
    if (!StartGame()) {
        return -1;
    }
    RunFrameLoop();
    PlatformEnd();
    return 0;
}
