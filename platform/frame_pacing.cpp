// Pacing the frame loop: the sleep at the start of each pass (in
// PumpMessages, before the input is read), the present at its end, the
// arithmetic over measured times declared in frame_pacing.h, and the refresh
// rate of the display that shows the window.
#include "platform/frame_pacing.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/browser_web.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr uint64_t kPercent = 100;
constexpr uint64_t kMultipleTolerancePercent = 1;  // 119.88 Hz counts as 120
// B's bounds, and what it keeps above the passes' 95th percentile: room for
// a wake-up a little late and a present a little slow.
constexpr uint64_t kMinBudgetNs = 1500000;
constexpr uint64_t kMaxBudgetNs = kStepNs / 2;
constexpr uint64_t kBudgetMarginNs = 1000000;
// Presents that wait for the blank return whole refreshes apart, to within
// this; slow presents that do not wait return at any time.
constexpr uint64_t kBlankJitterNs = 300000;

uint64_t PeriodOrStep(uint64_t refreshPeriodNs) {
    return refreshPeriodNs != 0 ? refreshPeriodNs : kStepNs;
}

// The tick `ticks` steps after the origin: exact, with no rounding carried
// from step to step.
uint64_t TickNs(const PacingState& state, uint64_t ticks) {
    return state.gridOriginNs + ticks * kNsPerSecond / kStepsPerSecond;
}

// The first vertical blank at or after timeNs, from the last blank seen.
uint64_t FirstBlankFrom(const PacingState& state, uint64_t periodNs, uint64_t timeNs) {
    if (timeNs <= state.lastBlankNs) {
        return state.lastBlankNs;
    }
    const uint64_t refreshes = (timeNs - state.lastBlankNs + periodNs - 1) / periodNs;
    return state.lastBlankNs + refreshes * periodNs;
}

// When the frame of the coming tick is due, whether it is shown, and when
// its pass wakes: at the tick on the steady grid; B before the blank that is
// to show the frame where passes aim at the blank, and never sooner than
// half a step after the last read.
void PlanFrame(PacingState& state, uint64_t periodNs, int refreshes, uint64_t* wakeNs) {
    const uint64_t tick = TickNs(state, state.ticksSinceOrigin);
    state.dueNs = tick;
    state.present = true;
    if (!AimsAtBlank(state)) {
        *wakeNs = tick;
        return;
    }
    uint64_t early = state.budgetNs;
    if (refreshes == 0) {
        state.dueNs = FirstBlankFrom(state, periodNs, tick);
        const uint64_t nextDue = FirstBlankFrom(state, periodNs, TickNs(state, state.ticksSinceOrigin + 1));
        state.present = state.dueNs != nextDue;
        if (!state.present) {
            early += periodNs / 2;  // a dropped frame's pass goes between its neighbours
        }
    }
    *wakeNs = std::max(state.dueNs > early ? state.dueNs - early : 0, state.lastReadNs + kStepNs / 2);
}

void StartGrid(PacingState& state, uint64_t originNs) {
    state.gridOriginNs = originNs;
    state.ticksSinceOrigin = 0;
}

// B from the last second of passes: their 95th percentile plus the margin,
// or at once more after a pass that took longer.
void NoteBudgetSample(PacingState& state, uint64_t sampleNs) {
    const uint32_t sample = static_cast<uint32_t>(std::min<uint64_t>(sampleNs, kNsPerSecond));
    state.samplesNs[state.nextSample] = sample;
    state.nextSample = (state.nextSample + 1) % kBudgetSamples;
    state.sampleCount = std::min(state.sampleCount + 1, kBudgetSamples);
    uint32_t sorted[kBudgetSamples];
    std::copy(state.samplesNs, state.samplesNs + state.sampleCount, sorted);
    const int p95 = (state.sampleCount * 95 + 99) / 100 - 1;
    std::nth_element(sorted, sorted + p95, sorted + state.sampleCount);
    const uint64_t need = std::max(sorted[p95], sample);
    state.budgetNs = std::clamp(need + kBudgetMarginNs, kMinBudgetNs, kMaxBudgetNs);
}

#ifdef __EMSCRIPTEN__
// In a page the wait is for its animation frames (platform/browser_web.cpp).
void SleepUntil(uint64_t deadlineNs) {
    WaitForAnimationFrames(deadlineNs);
}
#else
// Sleeps until the monotonic clock reads deadlineNs; 0 returns at once.
void SleepUntil(uint64_t deadlineNs) {
    if (deadlineNs == 0) {
        return;
    }
    const timespec until{static_cast<time_t>(deadlineNs / kNsPerSecond),
                         static_cast<long>(deadlineNs % kNsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
#endif

uint64_t inputReadNs = 0;  // when the pass under way read its input

}  // namespace

int RefreshesPerStep(uint64_t refreshPeriodNs) {
    const uint64_t period = PeriodOrStep(refreshPeriodNs);
    const uint64_t refreshes = (kStepNs + period / 2) / period;
    if (refreshes == 0) {
        return 0;
    }
    const uint64_t multiple = refreshes * period;
    const uint64_t off = multiple > kStepNs ? multiple - kStepNs : kStepNs - multiple;
    return off * kPercent <= kStepNs * kMultipleTolerancePercent ? static_cast<int>(refreshes) : 0;
}

bool AimsAtBlank(const PacingState& state) {
    return state.waitedInRow >= kSurePresents;
}

PassPlan PlanPass(PacingState& state, uint64_t refreshPeriodNs, uint64_t nowNs) {
    const uint64_t period = PeriodOrStep(refreshPeriodNs);
    const int refreshes = RefreshesPerStep(refreshPeriodNs);
    if (state.budgetNs == 0) {
        state.budgetNs = kMaxBudgetNs;  // until passes have been measured
    }
    uint64_t wake = 0;
    if (state.gridOriginNs != 0) {
        PlanFrame(state, period, refreshes, &wake);
    }
    // The first pass, and one too late for its frame, start the grid again:
    // at the first blank the pass can make where passes aim at the blank,
    // else here and now, to be moved to where this pass's present returns,
    // so that on a display that waits the ticks fall just after the blanks
    // and the presents are seen to wait. A pass that aims at the blank is too
    // late once its blank is nearer than B; one that does not, once it is
    // half a step behind its tick.
    const bool late = AimsAtBlank(state) ? state.dueNs < nowNs + state.budgetNs
                                         : nowNs > wake + kStepNs / 2;
    if (state.gridOriginNs == 0 || late) {
        const bool aims = AimsAtBlank(state);
        StartGrid(state, aims ? FirstBlankFrom(state, period, nowNs + state.budgetNs) : nowNs);
        state.anchorPending = !aims;
        PlanFrame(state, period, refreshes, &wake);
    }
    state.readFromNs = std::max(nowNs, wake);
    return {wake > nowNs ? wake : 0, state.present};
}

void NotePresented(PacingState& state, uint64_t refreshPeriodNs, bool presented, uint64_t readNs,
                   uint64_t calledNs, uint64_t returnedNs) {
    if (state.gridOriginNs == 0) {
        return;  // a hold came between the pass's start and its present
    }
    state.lastReadNs = readNs;
    const uint64_t period = PeriodOrStep(refreshPeriodNs);
    const int refreshes = RefreshesPerStep(refreshPeriodNs);
    bool waited = false;
    if (presented) {
        // A present that waits returns on a blank, whole refreshes after the
        // last one seen; the first blank is seen from a present that was
        // slow, called a quarter of a refresh or more before it returned.
        const bool slow = returnedNs - calledNs >= period / 4;
        uint64_t off = period;
        if (state.lastBlankNs != 0 && returnedNs > state.lastBlankNs) {
            off = (returnedNs - state.lastBlankNs) % period;
            off = std::min(off, period - off);
        }
        waited = off <= kBlankJitterNs;
        if (slow || waited) {
            state.lastBlankNs = returnedNs;
        }
        state.waitedInRow = waited ? state.waitedInRow + 1 : 0;
    }
    // The pass's own time: from its wake to the frame handed over, which is
    // when presenting was called where it waits for the blank.
    const uint64_t handedOver = presented && !waited ? returnedNs : calledNs;
    NoteBudgetSample(state, handedOver > state.readFromNs ? handedOver - state.readFromNs : 0);
    if (state.anchorPending) {
        state.anchorPending = false;
        StartGrid(state, returnedNs + kStepNs);
    } else if (AimsAtBlank(state) && refreshes >= 1) {
        // Following the display: the next frame is due on the blank
        // `refreshes` refreshes after this one.
        StartGrid(state, returnedNs + static_cast<uint64_t>(refreshes) * period);
    } else {
        state.ticksSinceOrigin += 1;
    }
}

void RestartPacing(PacingState& state) {
    PacingState restarted;
    std::copy(state.samplesNs, state.samplesNs + kBudgetSamples, restarted.samplesNs);
    restarted.sampleCount = state.sampleCount;
    restarted.nextSample = state.nextSample;
    restarted.budgetNs = state.budgetNs;
    state = restarted;
}

void ReadRefreshPeriod() {
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(platform.window);
    int hz = 0;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0) {
        hz = mode.refresh_rate;
    }
    // 0 when the display does not say: pacing counts it as 60 Hz.
    platform.refreshPeriodNs = hz > 0 ? kNsPerSecond / static_cast<uint64_t>(hz) : 0;
}

void WaitForInputRead() {
    if (platform.pacingOn) {
        const PassPlan plan = PlanPass(platform.pacing, platform.refreshPeriodNs, NowNs());
        SleepUntil(plan.wakeNs);
    }
    inputReadNs = NowNs();
}

int PresentFrame() {
    if (!HoldWhileInactive()) {
        return -1;
    }
    const bool present = !platform.pacingOn || platform.pacing.present;
    const uint64_t called = NowNs();
    if (present) {
        platform.lastPresentNs = called;
        ShowBackBuffer();
    }
    if (platform.pacingOn) {
        NotePresented(platform.pacing, platform.refreshPeriodNs, present, inputReadNs, called,
                      present ? NowNs() : called);
    }
    return 0;
}

// --- Test and benchmark hooks (platform/testing.h) -----------------------

void SetPacing(bool on) {
    platform.pacingOn = on;
}

uint64_t RefreshPeriodNs() {
    return PeriodOrStep(platform.refreshPeriodNs);
}

uint64_t LastPresentNs() {
    return platform.lastPresentNs;
}

uint64_t PacingBudgetNs() {
    return platform.pacing.budgetNs;
}
