// When each frame is handed to the display, as plain arithmetic over
// measured times, so that it can be driven by a simulated display as well as
// by the real one.
//
// The game makes one step per pass, so passes must keep to 60 a second on
// any display. Each frame waits for its tick before it is presented:
// - once presenting is seen to wait for the vertical blank on a display at a
//   whole multiple of 60 Hz (within 1 %, so 119.88 Hz counts as 120), the
//   ticks follow the display: the next frame is due half a refresh before the
//   blank k refreshes on, so it lands on that blank and every frame shows for
//   exactly k refreshes (one at 60 Hz). Each tick stays within a fraction of
//   a millisecond of one step after the last, so the ticks settle on that
//   place over the first second rather than at a jump;
// - on any other display, and wherever presenting returns at once (Xvfb,
//   software drawing, drivers that ignore the swap interval), the ticks are a
//   steady 60 Hz grid, and each frame shows at the first blank at or after
//   its tick. A display slower than 60 Hz drops the frames that the next one
//   would replace before they show.
// A pass later than half a step past its tick starts the grid again: there
// is never a burst of catching up, and no two steps come closer than half a
// step.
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
    uint64_t lastTickNs = 0;      // the tick the last frame was due on
    uint64_t lastBlankNs = 0;     // when the last slow present returned: a blank, if it waited
    bool presentWaited = false;   // the last present waited for the vertical blank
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
// returned at returnedNs (both the same time for a dropped frame).
void NotePresented(PacingState& state, uint64_t refreshPeriodNs, bool presented, uint64_t calledNs,
                   uint64_t returnedNs);

// Forgets the grid, as after a hold: the next frame starts a new one.
void RestartPacing(PacingState& state);
