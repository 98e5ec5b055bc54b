// When each pass of the frame loop reads its input and when its frame is due,
// as plain arithmetic over measured times, so that it can be driven by a
// simulated display as well as by the real one (frame_pacing.cpp does that).
//
// A pass sleeps first, then reads the input, steps, draws and presents at
// once, so a click shows in the very next frame. The game makes one step per
// pass, so passes keep to 60 a second on any display. A pass wakes in one of
// three ways:
// - On the grid: wherever presenting has not been seen to wait for the
//   vertical blank (Xvfb, software drawing, drivers that ignore the swap
//   interval), passes wake on the ticks of a steady 60 Hz grid.
// - On every k-th blank: once presents are seen to wait (six in a row
//   landing whole refreshes apart) on a display at a whole multiple k of
//   60 Hz (within 1 %, so 119.88 Hz counts as 120), each frame is due on the
//   blank k refreshes after the last one shown, so it stays up for exactly k
//   refreshes and the steps follow the display's own rate.
// - On the first blank after the tick: once presents are seen to wait on any
//   other display, each frame is due on the first blank at or after its tick
//   on the steady grid; a display slower than 60 Hz drops the frames that the
//   next one would replace at the same blank before they show.
// In both blank ways a pass wakes a budget B before its frame is due. B is
// the time the last second's passes took from their wake to handing the
// frame over (the 95th percentile plus a margin, within bounds), and grows at
// once after a pass that overran.
//
// A pass too late for its frame (a stall, a missed blank) starts a new grid
// from where it stands: there is never a burst of catching up, and no two
// steps come closer than half a step. On the grid, a new grid's ticks start
// one step after its first present returns, so that on a display that waits
// the passes wake just after the blanks and the presents are seen to wait.
#pragma once

#include <cstdint>

constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kStepsPerSecond = 60;  // the rate every speed and timer of the game counts in

// One step of the 60 Hz grid, rounded down; ticks themselves are exact.
constexpr uint64_t kStepNs = kNsPerSecond / kStepsPerSecond;

// The passes whose times B is taken from: one second of them.
constexpr int kBudgetSamples = 60;

// Presents seen to land on the blanks one after the other before passes aim
// at the blank: slow presents that do not wait land on a refresh grid by
// chance now and then, but not this many times in a row.
constexpr int kSurePresents = 6;

// The three ways a pass wakes, as the header above tells.
enum class Waking { kOnTheGrid, kOnEveryKthBlank, kOnTheFirstBlankAfterTheTick };

// What pacing remembers from pass to pass.
struct PacingState {
    uint64_t gridOriginNs = 0;      // tick 0 of the current grid; 0 before the first pass
    uint64_t ticksSinceOrigin = 0;  // the tick of the coming frame, counted from the origin
    uint64_t lastReadNs = 0;        // when the last pass read its input
    uint64_t lastBlankNs = 0;       // when the last present that may have waited returned
    int waitedInRow = 0;            // presents in a row seen to wait for the blank
    uint32_t samplesNs[kBudgetSamples] = {};  // the last passes' wake-to-hand-over times, a ring
    uint64_t samplesTaken = 0;      // passes timed so far; the newest is at (samplesTaken - 1) % 60
};

// What the pass that is starting does.
struct PassPlan {
    uint64_t wakeNs = 0;        // when it reads its input: sleep until then, or not at all if past
    uint64_t dueNs = 0;         // when its frame is due: its tick, or the blank that is to show it
    bool present = true;        // false drops the frame: the display would replace it unseen
    bool anchorsGrid = false;   // it started a grid on the grid, whose ticks start from its present
};

// The refreshes one frame is shown for on a display with this refresh period
// when its rate is a whole multiple of 60 Hz within 1 %; else 0. A period of
// 0 (the display does not say) counts as 60 Hz.
int RefreshesPerStep(uint64_t refreshPeriodNs);

// How the coming pass wakes on a display with this refresh period.
Waking WayOfWaking(const PacingState& state, uint64_t refreshPeriodNs);

// B: how long before its frame is due a pass that aims at a blank wakes.
uint64_t BudgetNs(const PacingState& state);

// The pass that starts at nowNs, before it reads its input.
PassPlan PlanPass(PacingState& state, uint64_t refreshPeriodNs, uint64_t nowNs);

// After the pass's frame: the pass planned as plan read its input at readNs;
// presenting was called at calledNs and returned at returnedNs (both the same
// time for a dropped frame).
void NotePresented(PacingState& state, uint64_t refreshPeriodNs, const PassPlan& plan,
                   uint64_t readNs, uint64_t calledNs, uint64_t returnedNs);

// Forgets the grid and the blanks, as after a hold: the next pass starts a
// new grid at once. What the passes take is kept.
void RestartPacing(PacingState& state);
