// Draws one whole frame from GameState, back to front: background, petal,
// tree, swordsman, slash trail, game-over banner, then the screen texts.
//
// Logical positions become pixels in single precision, each step rounded in
// the order written, and truncate toward zero: -59.6 gives -59.
#include <cstdint>

#include "game/game.h"
#include "game/layout.h"
#include "game/state.h"
#include "platform/platform.h"

namespace {

constexpr double kUnscaled = 1.0;

constexpr int kEasyDifficulty = 1;       // the tree is hidden at this difficulty

constexpr float kHalfSpreadPerUnit = 0.5f;   // halves part by half the fall past the blade top
constexpr double kHalfTurnDivisor = 10.0;    // halves turn by y / 10 radians
constexpr float kFieldCentreX = 160.0f;
constexpr float kBannerRaiseUnits = 30.0f;   // the banner's centre sits 30 units above its drop

// Petal and banner coordinates: a float truncated toward zero.
int ToPixel(float value) {
    return static_cast<int>(value);
}

int PetalPixel(float unit) {
    return ToPixel(unit * kPixelsPerUnit + kPetalOffsetPixels);
}

// A whole petal faces left unless it drifts right.
int PetalMirror(const PetalSlot& slot) {
    return slot.drift > 0.0f ? kUnmirrored : kMirrored;
}

void DrawPetals() {
    // Once the fifth real petal is gone (currentPetal 5) no slot is in play.
    if (game.currentPetal < 0 || game.currentPetal >= kPetalSlotCount) {
        return;
    }
    const PetalSlot& inPlay = game.petals[game.currentPetal];
    if (!inPlay.active) {
        return;
    }
    if (inPlay.decoy) {
        const int frame = inPlay.cut ? kCutDecoyFrame : kDecoyFrame;
        DrawImageRotated(PetalPixel(inPlay.x), PetalPixel(inPlay.y), kUnscaled, 0.0,
                         game.hanaFrames[frame], kTransparent, PetalMirror(inPlay));
        return;
    }
    for (const PetalSlot& slot : game.petals) {
        if (!slot.active) {
            continue;
        }
        if (!slot.cut) {
            DrawImageRotated(PetalPixel(slot.x), PetalPixel(slot.y), kUnscaled, 0.0,
                             game.hanaFrames[kWholePetalFrame], kTransparent,
                             PetalMirror(slot));
            continue;
        }
        const float spread = (slot.y - kBladeTopUnits) * kHalfSpreadPerUnit;
        const double turn = static_cast<double>(inPlay.y) / kHalfTurnDivisor;
        const int centreY = PetalPixel(slot.y);
        DrawImageRotated(PetalPixel(slot.x - spread), centreY, kUnscaled, -turn,
                         game.hanaFrames[kHalfPetalFrame], kTransparent, kUnmirrored);
        DrawImageRotated(PetalPixel(spread + slot.x), centreY, kUnscaled, turn,
                         game.hanaFrames[kHalfPetalFrame], kTransparent, kUnmirrored);
    }
}

void DrawSwordsman() {
    DrawImageRotated(kSwordsmanCentreX, kSwordsmanCentreY, kUnscaled, 0.0,
                     game.bushiFrames[kBodyFrame], kTransparent, kUnmirrored);
    if ((game.mouseButtons & kLeftButtonBit) && game.phase == Play) {
        DrawImageRotated(kSwordsmanCentreX, kSwordsmanCentreY, kUnscaled, 0.0,
                         game.bushiFrames[kSwordSwingingFrame], kTransparent, kUnmirrored);
        if (game.pressCounter == kFreshPressFirst) {
            StartSound(game.swingSound, kPlayOnce, kFromStart);
        }
    } else {
        DrawImageRotated(kSwordsmanCentreX, kSwordsmanCentreY, kUnscaled, 0.0,
                         game.bushiFrames[kSwordAtRestFrame], kTransparent, kUnmirrored);
    }
}

void DrawBanner() {
    const int centreY = ToPixel((game.bannerDrop - kBannerRaiseUnits) * kPixelsPerUnit);
    DrawImageRotated(ToPixel((game.bannerSplit + kFieldCentreX) * kPixelsPerUnit), centreY,
                     kUnscaled, 0.0, game.gameOverFrames[kBannerRightFrame], kTransparent,
                     kUnmirrored);
    DrawImageRotated(ToPixel((kFieldCentreX - game.bannerSplit) * kPixelsPerUnit), centreY,
                     kUnscaled, 0.0, game.gameOverFrames[kBannerLeftFrame], kTransparent,
                     kUnmirrored);
}

}  // namespace

void RenderScene() {
    DrawImageRotated(kBackgroundCentreX, kBackgroundCentreY, kUnscaled, 0.0, game.bgImage,
                     kOpaque, kUnmirrored);
    DrawPetals();
    if (game.difficulty != kEasyDifficulty) {
        DrawImageRotated(kTreeCentreX, kTreeCentreY, kUnscaled, 0.0, game.sakuraImage,
                         kTransparent, kUnmirrored);
    }
    DrawSwordsman();
    // The trail shows on the first four frames of a press, when a petal can be cut.
    if (IsPressFresh() && game.phase == Play) {
        DrawImageRotated(kTrailCentreX, kTrailCentreY, kUnscaled, 0.0, game.blurImage,
                         kTransparent, kUnmirrored);
    }
    if (game.gameOver) {
        DrawBanner();
    }
    if (game.phase == Title) {
        DrawTitleTexts();
    } else if (game.phase == Results) {
        DrawResultsTexts();
    }
}
