// The results screen's rules: the cut petals are counted, a frame clock
// reveals the results in four stages a second apart, a held click skips to
// the end, and a fresh click once everything shows returns to the title.
#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"

namespace {

constexpr int kFirstSoundClockFrames = 1;   // the put sound opens the reveal
constexpr int kStageClockFrames[] = {60, 120, 180, 240};  // stages 1 to 4 appear
constexpr int kLastStage = 4;               // everything shows
constexpr int kSkipPressCounter = 3;        // the second frame of a press skips
constexpr int kClockAfterReturnFrames = 1;  // where the next reveal's clock starts

void StartPutSoundUnlessSounding() {
    if (IsSoundPlaying(game.putSound) == 0) {
        StartSound(game.putSound, kPlayOnce, kFromStart);
    }
}

}  // namespace

void UpdateResults() {
    TrackPress();

    game.cutCount = 0;
    for (const PetalSlot& slot : game.petals) {
        game.cutCount += slot.cut ? 1 : 0;
    }

    if (game.resultsClock == kFirstSoundClockFrames) {
        StartSound(game.putSound, kPlayOnce, kFromStart);
    }
    for (int stage = 1; stage <= kLastStage; ++stage) {
        if (game.resultsClock == kStageClockFrames[stage - 1]) {
            game.resultsStage = stage;
            StartPutSoundUnlessSounding();
        }
    }

    if (game.pressCounter == kSkipPressCounter) {
        // The clock stays put, so the next frame acts on stage 4 once more.
        game.resultsStage = kLastStage;
        game.resultsClock = kStageClockFrames[kLastStage - 1];
        return;
    }
    if (game.pressCounter == kFreshPressFirst && game.resultsStage == kLastStage) {
        game.resultsStage = 0;
        ResetPetals();
        game.phase = Title;
        game.resultsClock = kClockAfterReturnFrames;
        return;
    }
    // Past the last stage the clock has nothing left to do; it stops there
    // rather than run on toward overflow on a screen left open for months.
    if (game.resultsClock <= kStageClockFrames[kLastStage - 1]) {
        game.resultsClock += 1;
    }
}
