// The play screen's rules: petals fall one at a time from the slot in play,
// sway about the line x = 100 and can be cut in the blade band while a press
// is fresh; cutting a decoy brings down the game-over banner, which bounces,
// waits for a click, splits and restarts the attempt.
//
// Every position and speed here is single precision and each sum is rounded
// to float on its own; the one double step is the bounce's division.
#include "game/game.h"
#include "game/layout.h"
#include "game/state.h"
#include "platform/platform.h"

namespace {

constexpr float kDriftStepUnitsPerFrame = 0.4f; // change of drift each frame
constexpr float kDriftLimitUnitsPerFrame = 4.0f; // a step is taken only inside this
constexpr float kBottomUnits = 240.0f;          // a petal below this has left the field
constexpr int kRealPetalsPerGame = 5;           // real petals before the results

constexpr int kReleaseWaitSpreadFrames = 640;   // wait is 60 plus up to this many frames
constexpr int kReleaseWaitMinFrames = 60;       // the shortest wait before a release
constexpr int kReleaseXSpreadUnits = 50;        // release x is a whole number up to this
constexpr float kReleaseYUnits = -8.0f;         // just above the field
constexpr int kDecoyDrawBase = 6;               // decoy when RandomUpTo(6 - difficulty) is 0

constexpr int kBannerStartFrames = 155;         // countdown on the banner's first frame
constexpr int kBannerRestingCountdown = 1;      // countdown while it rests and splits
constexpr float kBannerGravityUnitsPerFrame = 0.2f;  // added to the banner's speed
constexpr float kBannerFloorUnits = 150.0f;     // it bounces once it falls below this
constexpr double kBannerBounceDivisor = -1.5;   // speed after a bounce, in double
constexpr float kBannerSplitStepUnits = 15.0f;  // each layer moves this far per frame
constexpr float kBannerSplitEndUnits = 320.0f;  // beyond this the attempt restarts

// Counts down the slot in play and releases its petal when the wait is out.
void StepRelease() {
    if (game.currentPetal >= kRealPetalsPerGame) {
        return;
    }
    PetalSlot& slot = game.petals[game.currentPetal];
    if (slot.active) {
        return;
    }
    if (slot.releaseWait == 0) {
        slot.releaseWait = RandomUpTo(kReleaseWaitSpreadFrames) + kReleaseWaitMinFrames;
        return;
    }
    slot.releaseWait -= 1;
    if (slot.releaseWait > 0) {
        return;
    }
    slot.x = static_cast<float>(RandomUpTo(kReleaseXSpreadUnits));
    slot.y = kReleaseYUnits;
    slot.fallSpeed = static_cast<float>(RandomUpTo(2 * game.difficulty) + game.difficulty);
    slot.active = true;
    slot.decoy = RandomUpTo(kDecoyDrawBase - game.difficulty) == 0;
}

// The banner falls, bounces to rest, and on a fresh click splits apart; once
// the halves are far enough apart the attempt starts again.
void StepBanner() {
    if (game.bannerCountdown == 0) {
        game.bannerCountdown = kBannerStartFrames;
        game.bannerSpeed = 0.0f;
        game.bannerSplit = 0.0f;
        game.bannerDrop = 0.0f;
        game.bannerSplitting = false;
        return;
    }
    if (game.bannerCountdown != kBannerRestingCountdown) {
        game.bannerCountdown -= 1;
        game.bannerSpeed = game.bannerSpeed + kBannerGravityUnitsPerFrame;
        game.bannerDrop = game.bannerDrop + game.bannerSpeed;
        if (game.bannerDrop > kBannerFloorUnits && game.bannerSpeed > 0.0f) {
            game.bannerSpeed = static_cast<float>(static_cast<double>(game.bannerSpeed) /
                                                  kBannerBounceDivisor);
            StartSound(game.putSound, kPlayOnce, kFromStart);
        }
        return;
    }
    if (game.pressCounter == kFreshPressFirst) {
        game.bannerSplitting = true;
    }
    if (game.bannerSplit > kBannerSplitEndUnits) {
        ResetPetals();
        game.gameOver = false;
        game.bannerCountdown = 0;
    }
    if (game.bannerSplitting) {
        game.bannerSplit = game.bannerSplit + kBannerSplitStepUnits;
        if (IsSoundPlaying(game.metalHitSound) == 0) {
            StartSound(game.metalHitSound, kPlayOnce, kFromStart);
        }
    }
}

}  // namespace

PetalSlot StepPetal(PetalSlot slot) {
    const float newY = slot.y + slot.fallSpeed;
    // Drift is steered by where the petal was, and a step is always whole:
    // nothing clamps it to the limit afterwards.
    if (slot.x < kSwayLineUnits) {
        if (slot.drift < kDriftLimitUnitsPerFrame) {
            slot.drift = slot.drift + kDriftStepUnitsPerFrame;
        }
    } else if (slot.drift > -kDriftLimitUnitsPerFrame) {
        slot.drift = slot.drift - kDriftStepUnitsPerFrame;
    }
    slot.x = slot.x + slot.drift;
    slot.y = newY;

    if (IsPressFresh() && newY > kBladeTopUnits && newY < kBladeBottomUnits) {
        if (slot.decoy) {
            game.gameOver = true;
        }
        slot.cut = true;
        if (IsSoundPlaying(game.hitSound) == 0) {
            StartSound(game.hitSound, kPlayOnce, kFromStart);
        }
    }

    if (newY > kBottomUnits) {
        slot.active = false;
        if (game.currentPetal < kRealPetalsPerGame && !slot.decoy) {
            game.currentPetal += 1;
        }
        if (game.currentPetal == kRealPetalsPerGame) {
            game.phase = Results;
        }
    }
    return slot;
}

void UpdatePlay() {
    TrackPress();
    if (game.gameOver) {
        StepBanner();
        return;
    }
    for (PetalSlot& slot : game.petals) {
        if (slot.active) {
            slot = StepPetal(slot);
        }
    }
    StepRelease();
}
