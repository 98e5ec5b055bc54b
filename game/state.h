// The one record of all mutable game state, the petal slots in it, and the
// helpers every phase shares: the press counter, the fresh-press test and
// the slot reset.
//
// Petals and the banner live in a logical field of 320 x 240 units, one unit
// being two screen pixels, x rightward and y downward.
#pragma once

#include <cstdint>

#include "game/layout.h"

// The screen the game is on, stored as a 32-bit signed integer.
enum GamePhase : int32_t {
    Title = 0,    // title screen with the difficulty choice
    Play = 1,     // petals fall; the game-over banner
    Results = 2,  // results screen
};

// One petal's record; five of them are used in order.
struct PetalSlot {
    float x;              // horizontal position, logical units rightward
    float y;              // vertical position, logical units downward; -8 at release
    float fallSpeed;      // added to y every frame of flight, fixed at release
    float drift;          // horizontal speed, units per frame, steered every frame
    int32_t releaseWait;  // frames left before this slot's release; 0 when no wait runs
    bool cut;             // the petal in this slot has been cut
    bool active;          // in flight: released and not yet past the bottom
    bool decoy;           // cutting it ends the attempt; leaving does not count
};

constexpr int kPetalSlotCount = 5;        // slots per game, one per real petal
constexpr int kFreshPressFirst = 4;       // pressCounter on the first held frame: a click
constexpr int kFreshPressLast = 1;        // pressCounter on the last of the four fresh frames
constexpr int kButtonUpPressCounter = 5;  // pressCounter while the left button is up

struct GameState {
    // Asset handles, loaded once at start-up; -1 after a failed load.
    int32_t bushiFrames[kSwordsmanFrameCount];    // swordsman: body, at rest, swinging
    int32_t hanaFrames[kPetalFrameCount];         // petal frames
    int32_t gameOverFrames[kBannerFrameCount];    // the two layers of the banner
    int32_t sakuraImage;                          // the cherry tree
    int32_t blurImage;                            // the slash trail
    int32_t bgImage;                              // the background
    int32_t hitSound;                             // a petal is cut
    int32_t putSound;                             // the banner bounces; each results stage
    int32_t metalHitSound;                        // the banner splits
    int32_t swingSound;                           // the sword swings

    // Flow of the game.
    GamePhase phase;         // the screen the game is on
    int32_t difficulty;      // 0 none chosen, 1 easy, 2 normal, 3 hard
    int32_t mouseButtons;    // GetMouseButtons as read this frame
    int32_t pressCounter;    // age of the current left press: 5 up, 4 a click, down to 0
    int32_t currentPetal;    // slot in play; real petals gone this attempt (0 to 5)
    PetalSlot petals[kPetalSlotCount];  // the petal slots, used in order 0 to 4

    // Game-over banner.
    bool gameOver;           // a decoy was cut; the banner sequence runs
    int32_t bannerCountdown; // 0 not started; 155 at its start, down to 1 where it rests
    float bannerDrop;        // how far the banner has fallen, logical units
    float bannerSpeed;       // the banner's vertical speed, units per frame
    float bannerSplit;       // distance each banner layer has moved from the centre
    bool bannerSplitting;    // a click came while the banner rested; the layers part

    // Results.
    int32_t cutCount;        // slots whose cut flag is set
    int32_t resultsClock;    // frames counted on the results screen
    int32_t resultsStage;    // how much of the results has been revealed (0 to 4)
};

// The one instance, zero-filled at program start.
extern GameState game;

// Reads the mouse buttons once and ages the press counter.
void TrackPress();
// true on the four frames of a press on which a petal can be cut (and the
// trail shows): pressCounter 4 down to 1.
bool IsPressFresh();
// Clears the petal slots for a new attempt.
void ResetPetals();
