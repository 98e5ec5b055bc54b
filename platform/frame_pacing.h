// When each frame is handed to the display, as plain arithmetic over
// measured times, so that it can be driven by a simulated display as well as
// by the real one.
//
// The game makes one step per pass, so passes must keep to 60 a second on
// any display.
// - At 60 Hz (or where the display does not say) the wait for the vertical
//   blank paces the passes. Where presenting returns at once instead (Xvfb,
//   software drawing, drivers that ignore the swap interval) the pass is short
//   and PresentFrame sleeps after presenting to the next tick of a steady
//   60 Hz grid; a pass that took a whole refresh starts the grid there.
// - At a whole multiple of 60 Hz (within 1 %, so 119.88 Hz counts as 120),
//   each frame is shown for that many refreshes: once presenting is seen to
//   wait for the blank, the next frame is presented half a refresh before
//   the blank it is meant for, so it lands on that blank.
// - At any other rate, and wherever presenting does not wait, each frame is
//   presented at its tick of a 60 Hz grid, so it shows at the first blank at
//   or after it. A display slower than 60 Hz drops the frames that the next
//   one would replace before they show.
// A pass later than one step past its tick starts the grid again: there is
// never a burst of catching up.
#pragma once

#include <cstdint>

constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kStepsPerSecond = 60;  // the rate every speed and timer of the game counts in

// One step of the 60 Hz grid, rounded down; ticks themselves are exact.
constexpr uint64_t kStepNs = kNsPerSecond / kStepsPerSecond;

// What pacing remembers from pass to pass.
struct PacingState {
    uint64_t gridOriginNs = 0;    // tick 0 of the current grid; 0 before the first frame
    uint64_t ticksSinceOrigin = 0; // the tick the next frame is due on, counted from the origin
    uint64_t lastBlankNs = 0;     // when the last present that waited returned: a vertical blank
    bool presentWaited = false;   // the last present waited for the vertical blank
    uint64_t lastLetGoNs = 0;     // when the previous pass left PresentFrame; 0 before the first
};

// What to do with the frame of this pass.
struct PresentPlan {
    uint64_t sleepUntilNs;        // wake at this time before presenting; 0 for no sleep
    bool present;                 // false drops the frame: the display would replace it unseen
};

// The refreshes one frame is shown for on a display with this refresh period
// when its rate is a whole multiple of 60 Hz within 1 %; else 0. A period of
// 0 (the display does not say) counts as 60 Hz.
int RefreshesPerStep(uint64_t refreshPeriodNs);

// The frame of the pass that reaches PresentFrame at nowNs.
PresentPlan PlanPresent(PacingState& state, uint64_t refreshPeriodNs, uint64_t nowNs);

// After the plan was carried out: presenting was called at calledNs and
// returned at returnedNs (both the same time for a dropped frame). Returns
// the time to sleep until before the pass is let go, or 0 for none.
uint64_t NotePresented(PacingState& state, uint64_t refreshPeriodNs, bool presented,
                       uint64_t calledNs, uint64_t returnedNs);

// The pass leaves PresentFrame at nowNs.
void NoteLetGo(PacingState& state, uint64_t nowNs);

// Forgets the grid, as after a hold: the next frame starts a new one.
void RestartPacing(PacingState& state);
