// When each pass of the frame loop reads its input and when its frame is due,
// as plain arithmetic over measured times, so that it can be driven by a
// simulated display as well as by the real one.
//
// A pass sleeps first, then reads the input, steps, draws and presents at
// once, so a click shows in the very next frame. The game makes one step per
// pass, so passes keep to 60 a second on any display:
// - wherever presenting returns at once (Xvfb, software drawing, drivers
//   that ignore the swap interval), passes wake on the ticks of a steady
//   60 Hz grid;
// - once presents are seen to wait for the vertical blank (six in a row
//   landing whole refreshes apart), each pass wakes a budget B before the
//   blank that is to show its frame. B is the time the last second's passes
//   took from their wake to handing the frame over (the 95th percentile plus
//   a margin, within bounds), and grows at once after a pass that overran.
//   On a display at a whole multiple of 60 Hz (within 1 %, so 119.88 Hz
//   counts as 120) the blank is the one k refreshes after the last frame
//   shown, so each frame stays up for exactly k refreshes, and it stays
//   within a fraction of a millisecond of one step after the last, so a
//   present that was only slow cannot move the steps. On any other display
//   it is the first blank at or after the frame's tick on the steady grid,
//   and a display slower than 60 Hz drops the frames that the next one
//   would replace at the same blank before they show.
// A pass too late for its frame (a stall, a missed blank) starts the grid
// again from where it stands: there is never a burst of catching up, and no
// two steps come closer than half a step. Until presents are found to wait,
// each new grid starts one step after the first present returns, so that on
// a display that waits the passes wake just after the blanks and the
// presents are seen to wait.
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

// What pacing remembers from pass to pass.
struct PacingState {
    uint64_t gridOriginNs = 0;      // tick 0 of the current grid; 0 before the first pass
    uint64_t ticksSinceOrigin = 0;  // the tick of the coming frame, counted from the origin
    bool anchorPending = false;     // the grid is to start again where the coming present returns
    uint64_t dueNs = 0;             // when the coming frame is due: its tick or its blank
    uint64_t readFromNs = 0;        // when the coming pass was to read its input, or did if later
    uint64_t lastReadNs = 0;        // when the last pass read its input
    bool present = true;            // false drops the coming frame: the next would replace it unseen
    uint64_t lastBlankNs = 0;       // when the last present that may have waited returned
    int waitedInRow = 0;            // presents in a row seen to wait for the blank
    uint64_t budgetNs = 0;          // B: where passes aim at the blank, they wake this long before
    uint32_t samplesNs[kBudgetSamples] = {};  // the last passes' wake-to-hand-over times
    int sampleCount = 0;            // how many of samplesNs hold a time
    int nextSample = 0;             // where the next time goes
};

// Passes aim at the blank: presents are known to wait for it.
bool AimsAtBlank(const PacingState& state);

// What the pass that is starting does.
struct PassPlan {
    uint64_t wakeNs;  // sleep until this time, then read the input; 0 for no sleep
    bool present;     // false drops the frame: the display would replace it unseen
};

// The refreshes one frame is shown for on a display with this refresh period
// when its rate is a whole multiple of 60 Hz within 1 %; else 0. A period of
// 0 (the display does not say) counts as 60 Hz.
int RefreshesPerStep(uint64_t refreshPeriodNs);

// The pass that starts at nowNs, before it reads its input.
PassPlan PlanPass(PacingState& state, uint64_t refreshPeriodNs, uint64_t nowNs);

// After the pass's frame: the pass read its input at readNs; presenting was
// called at calledNs and returned at returnedNs (both the same time for a
// dropped frame).
void NotePresented(PacingState& state, uint64_t refreshPeriodNs, bool presented, uint64_t readNs,
                   uint64_t calledNs, uint64_t returnedNs);

// Forgets the grid and the blanks, as after a hold: the next pass starts a
// new grid at once. What the passes take is kept.
void RestartPacing(PacingState& state);
