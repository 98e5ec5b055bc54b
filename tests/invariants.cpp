// The state invariants and field ranges, as the replay and the soak check
// them after every frame.
#include "tests/invariants.h"

#include <cmath>
#include <cstdio>

#include "platform/platform.h"

namespace {

// The next float above 4, since floats there are 2^-21 apart, so the bound allows a single
// rounding step past 4 and no more.
constexpr float kDriftTop = 4.0000005f;        // 4 + 2^-21, the largest drift reached
constexpr float kDriftBottom = -4.0f;          // the smallest drift reached
constexpr int kLongestWaitFrames = 700;        // 640 + 60
constexpr int kBannerStartFrames = 155;        // the banner countdown's first value
constexpr float kBannerSplitLast = 345.0f;     // the split on the restart frame
constexpr float kBannerDeepest = 156.0f;       // a little past the first bounce's 155.99997
constexpr int kLastStage = 4;                  // the results' last stage
constexpr int kClockLast = 241;                // the results clock rests past the last stage

// Gathers the faults of one call: the caller's list is held by reference and only appended to,
// while added counts this call's lines alone.
struct Checker {
    std::vector<std::string>& faults;
    int added = 0;

    // Ints and bools arrive here converted to double, so every format must use %g; a %d would be
    // undefined behaviour. An argument the format doesn't use is ignored.
    void Expect(bool holds, const char* format, double a = 0, double b = 0) {
        if (holds) {
            return;
        }
        // A longer message is cut to 199 characters rather than overrunning the buffer.
        char line[200];
        std::snprintf(line, sizeof line, format, a, b);
        faults.emplace_back(line);
        added += 1;
    }
};

// False for NaN but true for infinity, so callers need a range check beside it.
bool IsWhole(float value) {
    return std::floor(value) == value;
}

}  // namespace

// Checking goes on after a fault, so one bad frame can add several lines. Only phase, gameOver and
// the petals are read from before; every other rule is judged on after alone.
int CheckFrameInvariants(const GameState& before, const GameState& after,
                         std::vector<std::string>& faults) {
    Checker c{faults};
    const GameState& g = after;
    c.Expect(g.phase == Title || g.phase == Play || g.phase == Results, "phase %g unknown",
             g.phase);
    // The top value is one past the last slot, so currentPetal is not always a valid index into
    // petals.
    c.Expect(g.currentPetal >= 0 && g.currentPetal <= kPetalSlotCount, "currentPetal %g",
             g.currentPetal);
    // Comparing the two truths checks both directions: Results with a petal still to play fails,
    // and so does a finished count in another phase.
    c.Expect((g.currentPetal == kPetalSlotCount) == (g.phase == Results),
             "currentPetal %g in phase %g", g.currentPetal, g.phase);
    if (g.phase == Play || g.phase == Results) {
        c.Expect(g.difficulty >= 1 && g.difficulty <= 3, "difficulty %g in phase %g",
                 g.difficulty, g.phase);
    } else {
        c.Expect(g.difficulty >= 0 && g.difficulty <= 3, "difficulty %g on the title",
                 g.difficulty);
    }
    c.Expect(!g.gameOver || g.phase == Play, "gameOver in phase %g", g.phase);
    c.Expect(g.pressCounter >= 0 && g.pressCounter <= kButtonUpPressCounter, "pressCounter %g",
             g.pressCounter);
    // The top counter value doubles as the mark for a released left button, so a held button must
    // stay below it.
    c.Expect((g.pressCounter == kButtonUpPressCounter) == ((g.mouseButtons & kLeftButtonBit) == 0),
             "pressCounter %g with buttons %g", g.pressCounter, g.mouseButtons);

    int activeCount = 0;
    for (int i = 0; i < kPetalSlotCount; ++i) {
        const PetalSlot& slot = g.petals[i];
        if (slot.active) {
            activeCount += 1;
            c.Expect(i == g.currentPetal, "slot %g active while slot %g is in play", i,
                     g.currentPetal);
            // NaN fails both comparisons, so it is reported too.
            c.Expect(slot.y >= -8.0f && slot.y <= 240.0f, "active slot at y %g", slot.y);
            c.Expect(std::isfinite(slot.x) && slot.x > -100.0f && slot.x < 300.0f,
                     "active slot at x %g", slot.x);
            // At difficulty 2 the speeds 2, 3, 4, 5 and 6 pass, while 2.5 and 7 fail.
            c.Expect(IsWhole(slot.fallSpeed) && slot.fallSpeed >= g.difficulty &&
                         slot.fallSpeed <= 3 * g.difficulty,
                     "fall speed %g at difficulty %g", slot.fallSpeed, g.difficulty);
        }
        c.Expect(slot.drift >= kDriftBottom && slot.drift <= kDriftTop, "slot %g drift %g", i,
                 slot.drift);
        c.Expect(slot.releaseWait >= 0 && slot.releaseWait <= kLongestWaitFrames,
                 "slot %g wait %g", i, slot.releaseWait);
        // Only the slot in play may be counting down, and its wait must be back to 0 once it is
        // active.
        c.Expect(slot.releaseWait == 0 || (i == g.currentPetal && !slot.active),
                 "slot %g has a wait of %g out of play", i, slot.releaseWait);
        c.Expect(!(slot.cut && slot.decoy && slot.active) || g.gameOver,
                 "slot %g is a cut decoy in flight but the game is not over", i);
        // Asking the earlier state exempts the frame on which the game over begins, when a petal
        // may still have moved.
        if (before.gameOver) {
            const PetalSlot& old = before.petals[i];
            c.Expect(slot.x == old.x && slot.y == old.y, "slot %g moved under the banner (y %g)",
                     i, slot.y);
            // A slot may go inactive here, but not become active.
            c.Expect(!slot.active || old.active, "slot %g released under the banner", i);
        }
    }
    c.Expect(activeCount <= 1, "%g slots active", activeCount);
    c.Expect(g.currentPetal < kPetalSlotCount || activeCount == 0,
             "a slot is active after the fifth petal");

    c.Expect(g.bannerCountdown >= 0 && g.bannerCountdown <= kBannerStartFrames,
             "bannerCountdown %g", g.bannerCountdown);
    // One direction only: gameOver with a countdown of 0 passes.
    c.Expect(g.gameOver || g.bannerCountdown == 0, "bannerCountdown %g without a game over",
             g.bannerCountdown);
    c.Expect(g.bannerSplit >= 0.0f && g.bannerSplit <= kBannerSplitLast, "bannerSplit %g",
             g.bannerSplit);
    c.Expect(g.bannerDrop >= 0.0f && g.bannerDrop <= kBannerDeepest, "bannerDrop %g",
             g.bannerDrop);

    c.Expect(g.resultsStage >= 0 && g.resultsStage <= kLastStage, "resultsStage %g",
             g.resultsStage);
    c.Expect(g.phase == Results || g.resultsStage == 0, "resultsStage %g in phase %g",
             g.resultsStage, g.phase);
    c.Expect(g.resultsClock >= 0 && g.resultsClock <= kClockLast, "resultsClock %g",
             g.resultsClock);
    c.Expect(g.cutCount >= 0 && g.cutCount <= kPetalSlotCount, "cutCount %g", g.cutCount);
    // The frame that enters Results is exempt and gets only the range check above; from the next
    // one on, three cut slots require a cutCount of 3.
    if (before.phase == Results && g.phase == Results) {
        int cut = 0;
        for (const PetalSlot& slot : g.petals) {
            cut += slot.cut ? 1 : 0;
        }
        c.Expect(g.cutCount == cut, "cutCount %g with %g slots cut", g.cutCount, cut);
    }
    return c.added;
}
