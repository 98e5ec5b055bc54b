// A display and a clock made of numbers, for driving the frame pacing's
// arithmetic as the platform does: each pass sleeps, reads its input, works
// and presents at once. Refreshes come at a given rate; presenting waits for
// the next vertical blank or returns at once; passes take a steady,
// jittering or now and then long time; sleeps wake a little late. Shared by
// the pacing test and the benchmark.
#pragma once

#include <cstdint>
#include <vector>

struct SimulatedDisplay {
    double refreshHz;           // the display's true rate
    uint64_t reportedPeriodNs;  // what the platform reads of it; 0 when it does not say
    bool presentWaits;          // presenting blocks until the next vertical blank
    uint64_t slowPresentNs = 0; // where presenting does not wait: a cost of up to this, varying
                                // from frame to frame (OpenGL drawn by the processor); else 0.3 ms
};

// What one pass takes from its input read to its present.
struct SimulatedWork {
    uint64_t workNs;            // every pass
    uint64_t jitterNs = 0;      // plus up to this, varying from pass to pass
    int longEvery = 0;          // one pass in this many (0: none) takes longNs more
    uint64_t longNs = 0;
};

// One pass of a run.
struct SimulatedPass {
    uint64_t readNs;       // when it read its input: its step
    uint64_t handedNs;     // when it called the present (or dropped its frame)
    uint64_t shownNs;      // the blank its frame first showed on; 0 for a dropped frame
    uint64_t dueNs;        // the time pacing aimed the frame at
    uint64_t budgetNs;     // B as the pass planned
    bool aimedAtBlank;     // pacing knew that presents wait when it planned the pass
    bool forcedLate;       // the pass was long, stalled, or woke milliseconds late
};

struct SimulatedPacingRun {
    std::vector<SimulatedPass> passes;
    double refreshPeriodNs;         // the display's true refresh period
    int bigLateWakeups;             // sleeps that woke milliseconds late
};

// A present's own time where it does not wait, and before the blank where it does.
constexpr uint64_t kSimulatedPresentNs = 300000;

// The reported period of a display at this rate: whole hertz, as SDL reads it.
uint64_t ReportedPeriodNs(double refreshHz);

// Runs the loop for this many steps. Sleeps wake up to 200 us late, and one
// sleep in lateEvery (0: none) wakes 3 ms late; the pass numbered
// stallAtStep (0: none) works stallNs longer.
SimulatedPacingRun SimulatePacing(const SimulatedDisplay& display, int steps,
                                  const SimulatedWork& work, int lateEvery, int stallAtStep,
                                  uint64_t stallNs = 200000000);

// Steps a second over the whole run.
double StepsPerSecond(const SimulatedPacingRun& run);

// How far each step came from one 60 Hz step after the one before, sorted.
std::vector<double> StepErrorsNs(const SimulatedPacingRun& run);

// How far the last step fell behind a 60 Hz grid started at the first.
double SlipNs(const SimulatedPacingRun& run);

// From each shown frame's input read to the blank that showed it, sorted.
std::vector<double> ReadToShownNs(const SimulatedPacingRun& run);
