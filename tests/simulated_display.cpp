// The simulated display and clock of simulated_display.h.
#include "tests/simulated_display.h"

#include <algorithm>
#include <cmath>

#include "platform/frame_pacing.h"

namespace {

// Plays a run of game steps against a made-up clock and display, so that frame pacing can be
// measured without real waiting. For each step SimulatePacing asks PlanPass for a plan, sleeps,
// adds the work time, presents if the plan says so, and reports the times back through
// NotePresented, whose state shapes the next plan. The functions at the end turn the recorded
// passes into rates, errors and delays. The random seed is fixed, so equal inputs give equal runs.
// Starting well above zero leaves 0 free to mean "no time".
constexpr uint64_t kStartNs = 1000000000ull;      // the clock's reading at the first pass
constexpr uint64_t kBlankPhaseNs = 3141592;       // the first blank after the start, off any grid
constexpr uint64_t kSmallLateMaxNs = 200000;      // a sleep wakes up to this late
constexpr uint64_t kBigLateNs = 3000000;          // and now and then this late
constexpr uint64_t kReturnAfterBlankNs = 40000;   // a waiting present returns this long after its blank

// The clock and the display's refreshes.
struct Clock {
    double periodNs;  // one refresh
    uint64_t nowNs;
    uint32_t random;  // a small generator for the late wake-ups and the varying times
    int sleeps;
    int lateEvery;
    int bigLate;

    // The multiplication wraps at 32 bits by design. The low 8 bits are dropped because they
    // repeat quickly in this kind of generator, so results stay below 16777216.
    uint32_t Next() {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    }

    // The first blank at or after t.
    uint64_t NextBlank(uint64_t t) const {
        const double firstBlank = static_cast<double>(kStartNs + kBlankPhaseNs);
        if (static_cast<double>(t) <= firstBlank) {
            return kStartNs + kBlankPhaseNs;
        }
        // Counts whole periods from the first blank, so rounding never builds up. At 60 Hz, t =
        // 1010000000 is 6858408 past the first blank, or 0.41 periods, which rounds up to 1 and
        // gives 1019808259.
        double count = std::ceil((static_cast<double>(t) - firstBlank) / periodNs);
        uint64_t blank = static_cast<uint64_t>(std::llround(firstBlank + count * periodNs));
        // Floating-point error could leave the blank just before t. Callers subtract unsigned
        // times, so the result must not be earlier than t.
        while (blank < t) {
            count += 1;
            blank = static_cast<uint64_t>(std::llround(firstBlank + count * periodNs));
        }
        return blank;
    }

    // Returns whether it woke milliseconds late.
    bool SleepUntil(uint64_t deadlineNs) {
        // A zero or past deadline costs no time, is not counted as a sleep and draws no random
        // number.
        if (deadlineNs == 0 || deadlineNs <= nowNs) {
            return false;
        }
        sleeps += 1;
        uint64_t late = Next() % kSmallLateMaxNs;
        // With lateEvery at 100, the 100th and 200th real sleeps wake late; zero or less turns
        // this off and also avoids a division by zero.
        const bool big = lateEvery > 0 && sleeps % lateEvery == 0;
        if (big) {
            late = kBigLateNs;
            bigLate += 1;
        }
        nowNs = deadlineNs + late;
        return big;
    }
};

}  // namespace

// Rounds to whole hertz first, so the reported period can differ from the true one: 59.94 Hz is
// reported as 60, giving 16666666 ns instead of about 16683350. A rate that rounds to zero or
// below gives 0.
uint64_t ReportedPeriodNs(double refreshHz) {
    const long hz = std::lround(refreshHz);
    return hz > 0 ? kNsPerSecond / static_cast<uint64_t>(hz) : 0;
}

SimulatedPacingRun SimulatePacing(const SimulatedDisplay& display, int steps,
                                  const SimulatedWork& work, int lateEvery, int stallAtStep,
                                  uint64_t stallNs) {
    // The clock runs on the display's true rate, while the pacing code is only ever given
    // reportedPeriodNs.
    Clock clock{1e9 / display.refreshHz, kStartNs, 12345u, 0, lateEvery, 0};
    PacingState state;
    SimulatedPacingRun run{{}, clock.periodNs, 0};
    run.passes.reserve(static_cast<size_t>(steps));
    for (int step = 0; step < steps; ++step) {
        const PassPlan plan = PlanPass(state, display.reportedPeriodNs, clock.nowNs);
        SimulatedPass pass{};
        pass.dueNs = plan.dueNs;
        // Read after planning and before NotePresented, so these describe the state this pass ran
        // under.
        pass.budgetNs = BudgetNs(state);
        pass.aimedAtBlank = WayOfWaking(state, display.reportedPeriodNs) != Waking::kOnTheGrid;
        pass.forcedLate = clock.SleepUntil(plan.wakeNs);
        pass.readNs = clock.nowNs;
        uint64_t passNs = work.workNs;
        if (work.jitterNs != 0) {
            passNs += clock.Next() % work.jitterNs;
        }
        // With longEvery at 5, steps 4, 9 and 14 are long.
        if (work.longEvery > 0 && step % work.longEvery == work.longEvery - 1) {
            passNs += work.longNs;
            pass.forcedLate = true;
        }
        // Step 0 can never stall, so a stallAtStep of 0 means no stall.
        if (step == stallAtStep && stallAtStep > 0) {
            passNs += stallNs;
            pass.forcedLate = true;
        }
        clock.nowNs += passNs;
        const uint64_t called = clock.nowNs;
        pass.handedNs = called;
        uint64_t returned = called;
        if (plan.present) {
            // The present needs its own time before the blank, so a frame handed over too close to
            // one is shown at the next. A pass that doesn't present keeps shownNs at 0.
            const uint64_t blank = clock.NextBlank(called + kSimulatedPresentNs);
            pass.shownNs = blank;
            uint64_t cost = kSimulatedPresentNs;
            if (display.slowPresentNs != 0) {
                cost = clock.Next() % display.slowPresentNs;
            }
            // A waiting present holds the clock until after the blank; otherwise only the call's
            // cost passes, and the frame is still shown at the blank.
            returned = display.presentWaits ? blank + kReturnAfterBlankNs : called + cost;
        }
        clock.nowNs = returned;
        // Also called for passes that presented nothing, with called and returned equal.
        NotePresented(state, display.reportedPeriodNs, plan, pass.readNs, called, returned);
        run.passes.push_back(pass);
    }
    run.bigLateWakeups = clock.bigLate;
    return run;
}

double StepsPerSecond(const SimulatedPacingRun& run) {
    if (run.passes.size() < 2) {
        return 0.0;
    }
    const double span = static_cast<double>(run.passes.back().readNs - run.passes.front().readNs);
    // Passes are counted by the gaps between their reads: 61 passes over one second make 60 steps
    // a second.
    return static_cast<double>(run.passes.size() - 1) * 1e9 / span;
}

std::vector<double> StepErrorsNs(const SimulatedPacingRun& run) {
    std::vector<double> errors;
    errors.reserve(run.passes.size());
    // The first pass has no earlier read, so there is one error fewer than passes. Sorting loses
    // the step order but lets a caller pick percentiles by index.
    for (size_t i = 1; i < run.passes.size(); ++i) {
        const double interval = static_cast<double>(run.passes[i].readNs - run.passes[i - 1].readNs);
        errors.push_back(std::fabs(interval - 1e9 / kStepsPerSecond));
    }
    std::sort(errors.begin(), errors.end());
    return errors;
}

// Positive when the run fell behind the ideal step rate, negative when it ran ahead. Needs at
// least one pass, as front and back are read unchecked.
double SlipNs(const SimulatedPacingRun& run) {
    const double span = static_cast<double>(run.passes.back().readNs - run.passes.front().readNs);
    return span - static_cast<double>(run.passes.size() - 1) * 1e9 / kStepsPerSecond;
}

std::vector<double> ReadToShownNs(const SimulatedPacingRun& run) {
    std::vector<double> delays;
    delays.reserve(run.passes.size());
    for (const SimulatedPass& pass : run.passes) {
        // Passes that showed nothing are left out, so the result can be shorter than the run.
        if (pass.shownNs != 0) {
            delays.push_back(static_cast<double>(pass.shownNs - pass.readNs));
        }
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}
