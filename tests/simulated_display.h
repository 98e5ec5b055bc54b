// A display and a clock made of numbers, for driving the frame pacing's
// arithmetic as PresentFrame does: refreshes at a given rate, presenting
// that waits for the next vertical blank or returns at once, passes that take
// some work, and sleeps that wake a little late. Shared by the pacing test
// and the benchmark.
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

struct SimulatedPacingRun {
    std::vector<uint64_t> stepNs;   // when each pass handed its frame over (or dropped it)
    std::vector<uint64_t> shownNs;  // the blank each frame first showed on; 0 for a dropped frame
    double refreshPeriodNs;         // the display's true refresh period
    int bigLateWakeups;             // sleeps that woke milliseconds late
};

// The reported period of a display at this rate: whole hertz, as SDL reads it.
uint64_t ReportedPeriodNs(double refreshHz);

// Runs the loop for this many steps. Every pass works workNs; sleeps wake
// up to 200 us late, and one sleep in lateEvery (0: none) wakes 3 ms late;
// the pass numbered stallAtStep (0: none) works stallNs longer.
SimulatedPacingRun SimulatePacing(const SimulatedDisplay& display, int steps, uint64_t workNs,
                                  int lateEvery, int stallAtStep, uint64_t stallNs = 200000000);

// Steps a second over the whole run.
double StepsPerSecond(const SimulatedPacingRun& run);

// How far each step came from one 60 Hz step after the one before, sorted.
std::vector<double> StepErrorsNs(const SimulatedPacingRun& run);

// How far the last step fell behind a 60 Hz grid started at the first.
double SlipNs(const SimulatedPacingRun& run);
