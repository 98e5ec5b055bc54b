// The simulated display and clock of simulated_display.h.
#include "tests/simulated_display.h"

#include <algorithm>
#include <cmath>

#include "platform/frame_pacing.h"

namespace {

constexpr uint64_t kStartNs = 1000000000ull;      // the clock's reading at the first pass
constexpr uint64_t kBlankPhaseNs = 3141592;       // the first blank after the start, off any grid
constexpr uint64_t kSmallLateMaxNs = 200000;      // a sleep wakes up to this late
constexpr uint64_t kBigLateNs = 3000000;          // and now and then this late
constexpr uint64_t kPresentCostNs = 300000;       // handing a frame over, when presenting does not wait
constexpr uint64_t kReturnAfterBlankNs = 40000;   // a waiting present returns this long after its blank

// The clock and the display's refreshes.
struct Clock {
    double periodNs;  // one refresh
    uint64_t nowNs;
    uint32_t random;  // a small generator for the late wake-ups
    int sleeps;
    int lateEvery;
    int bigLate;

    // The first blank at or after t.
    uint64_t NextBlank(uint64_t t) const {
        const double firstBlank = static_cast<double>(kStartNs + kBlankPhaseNs);
        if (static_cast<double>(t) <= firstBlank) {
            return kStartNs + kBlankPhaseNs;
        }
        double count = std::ceil((static_cast<double>(t) - firstBlank) / periodNs);
        uint64_t blank = static_cast<uint64_t>(std::llround(firstBlank + count * periodNs));
        while (blank < t) {
            count += 1;
            blank = static_cast<uint64_t>(std::llround(firstBlank + count * periodNs));
        }
        return blank;
    }

    void SleepUntil(uint64_t deadlineNs) {
        if (deadlineNs == 0 || deadlineNs <= nowNs) {
            return;
        }
        random = random * 1664525u + 1013904223u;
        sleeps += 1;
        uint64_t late = (random >> 8) % kSmallLateMaxNs;
        if (lateEvery > 0 && sleeps % lateEvery == 0) {
            late = kBigLateNs;
            bigLate += 1;
        }
        nowNs = deadlineNs + late;
    }
};

}  // namespace

uint64_t ReportedPeriodNs(double refreshHz) {
    const long hz = std::lround(refreshHz);
    return hz > 0 ? kNsPerSecond / static_cast<uint64_t>(hz) : 0;
}

SimulatedPacingRun SimulatePacing(const SimulatedDisplay& display, int steps, uint64_t workNs,
                                  int lateEvery, int stallAtStep, uint64_t stallNs) {
    Clock clock{1e9 / display.refreshHz, kStartNs, 12345u, 0, lateEvery, 0};
    PacingState state;
    SimulatedPacingRun run{{}, {}, clock.periodNs, 0};
    run.stepNs.reserve(static_cast<size_t>(steps));
    run.shownNs.reserve(static_cast<size_t>(steps));
    for (int step = 0; step < steps; ++step) {
        clock.nowNs += workNs + (step == stallAtStep && stallAtStep > 0 ? stallNs : 0);
        const PresentPlan plan = PlanPresent(state, display.reportedPeriodNs, clock.nowNs);
        clock.SleepUntil(plan.sleepUntilNs);
        const uint64_t called = clock.nowNs;
        run.stepNs.push_back(called);
        uint64_t returned = called;
        if (plan.present) {
            const uint64_t blank = clock.NextBlank(called + kPresentCostNs);
            run.shownNs.push_back(blank);
            uint64_t cost = kPresentCostNs;
            if (display.slowPresentNs != 0) {
                clock.random = clock.random * 1664525u + 1013904223u;
                cost = (clock.random >> 8) % display.slowPresentNs;
            }
            returned = display.presentWaits ? blank + kReturnAfterBlankNs : called + cost;
        } else {
            run.shownNs.push_back(0);
        }
        clock.nowNs = returned;
        NotePresented(state, display.reportedPeriodNs, plan.present, called, returned);
    }
    run.bigLateWakeups = clock.bigLate;
    return run;
}

double StepsPerSecond(const SimulatedPacingRun& run) {
    if (run.stepNs.size() < 2) {
        return 0.0;
    }
    const double span = static_cast<double>(run.stepNs.back() - run.stepNs.front());
    return static_cast<double>(run.stepNs.size() - 1) * 1e9 / span;
}

std::vector<double> StepErrorsNs(const SimulatedPacingRun& run) {
    std::vector<double> errors;
    errors.reserve(run.stepNs.size());
    for (size_t i = 1; i < run.stepNs.size(); ++i) {
        const double interval = static_cast<double>(run.stepNs[i] - run.stepNs[i - 1]);
        errors.push_back(std::fabs(interval - 1e9 / kStepsPerSecond));
    }
    std::sort(errors.begin(), errors.end());
    return errors;
}

double SlipNs(const SimulatedPacingRun& run) {
    const double span = static_cast<double>(run.stepNs.back() - run.stepNs.front());
    return span - static_cast<double>(run.stepNs.size() - 1) * 1e9 / kStepsPerSecond;
}
