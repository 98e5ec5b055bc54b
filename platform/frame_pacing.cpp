// Presenting and pacing: PresentFrame shows the back buffer and keeps the
// passes of the frame loop to 60 a second whatever the display's refresh
// rate, by the arithmetic over measured times declared in frame_pacing.h;
// and the refresh rate of the display that shows the window.
#include "platform/frame_pacing.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr uint64_t kPercent = 100;
constexpr uint64_t kMultipleTolerancePercent = 1;  // 119.88 Hz counts as 120
// A present called this close before a blank may miss it, so a tick that
// near a blank counts as due on the one after.
constexpr uint64_t kBlankMarginNs = 500000;
// Following the display, a tick comes no earlier than one step after the
// last less kFollowEarlyNs (a display a little faster than a multiple of
// 60 Hz), and no later than one step plus kFollowLateNs (one 1 % slower).
// A present that was only slow rather than waiting for a blank (OpenGL drawn
// by the processor, a busy display server) then cannot make the next step
// early or late, and a frame that missed its blank is followed by one that
// makes up the refresh it lost.
constexpr uint64_t kFollowLateNs = 200000;
constexpr uint64_t kFollowEarlyNs = 20000;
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

void StartGrid(PacingState& state, uint64_t originNs) {
    state.gridOriginNs = originNs;
    state.ticksSinceOrigin = 0;
}

// The first vertical blank that a present called at timeNs reaches, from the
// last blank seen and the refresh period.
uint64_t FirstBlankReached(const PacingState& state, uint64_t periodNs, uint64_t timeNs) {
    const uint64_t from = timeNs + kBlankMarginNs;
    if (from <= state.lastBlankNs) {
        return state.lastBlankNs;
    }
    const uint64_t refreshes = (from - state.lastBlankNs + periodNs - 1) / periodNs;
    return state.lastBlankNs + refreshes * periodNs;
}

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

PresentPlan PlanPresent(PacingState& state, uint64_t refreshPeriodNs, uint64_t nowNs) {
    if (state.gridOriginNs == 0) {
        StartGrid(state, nowNs);
    }
    uint64_t tick = TickNs(state, state.ticksSinceOrigin);
    if (nowNs > tick + kStepNs / 2) {
        // Late by more than half a step (a stall): the grid starts again
        // here, as catching up would put the next step too close to this one.
        StartGrid(state, nowNs);
        tick = nowNs;
    }
    state.lastTickNs = tick;
    const int refreshes = RefreshesPerStep(refreshPeriodNs);
    PresentPlan plan{tick > nowNs ? tick : 0, true};
    const uint64_t period = PeriodOrStep(refreshPeriodNs);
    if (refreshes == 0 && period > kStepNs && state.presentWaited) {
        const uint64_t next = TickNs(state, state.ticksSinceOrigin + 1);
        plan.present = FirstBlankReached(state, period, tick) != FirstBlankReached(state, period, next);
    }
    return plan;
}

void NotePresented(PacingState& state, uint64_t refreshPeriodNs, bool presented, uint64_t calledNs,
                   uint64_t returnedNs) {
    const uint64_t period = PeriodOrStep(refreshPeriodNs);
    const int refreshes = RefreshesPerStep(refreshPeriodNs);
    if (presented) {
        // A present that waited was called a quarter of a refresh or more
        // before it returned, on a blank whole refreshes after the last one
        // seen; one that does not wait returns at once, or at any time.
        const bool slow = returnedNs - calledNs >= period / 4;
        uint64_t off = 0;
        if (slow && state.lastBlankNs != 0 && returnedNs > state.lastBlankNs) {
            off = (returnedNs - state.lastBlankNs) % period;
            off = std::min(off, period - off);
        }
        state.presentWaited = slow && state.lastBlankNs != 0 && off <= kBlankJitterNs;
        if (slow) {
            state.lastBlankNs = returnedNs;
        }
    }
    if (presented && state.presentWaited && refreshes >= 1) {
        // Follow the display: the next frame is due half a refresh before
        // the blank `refreshes` refreshes after this one.
        const uint64_t beforeBlank =
            returnedNs + static_cast<uint64_t>(refreshes - 1) * period + period / 2;
        const uint64_t nextStep = state.lastTickNs + kStepNs;
        StartGrid(state, std::clamp(beforeBlank, nextStep - kFollowEarlyNs, nextStep + kFollowLateNs));
    } else {
        state.ticksSinceOrigin += 1;
    }
}

void RestartPacing(PacingState& state) {
    state = PacingState{};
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

int PresentFrame() {
    if (!HoldWhileInactive()) {
        return -1;
    }
    if (!platform.pacingOn) {
        platform.lastPresentNs = NowNs();
        ShowBackBuffer();
        return 0;
    }
    const PresentPlan plan = PlanPresent(platform.pacing, platform.refreshPeriodNs, NowNs());
    SleepUntil(plan.sleepUntilNs);
    const uint64_t called = NowNs();
    if (plan.present) {
        platform.lastPresentNs = called;
        ShowBackBuffer();
    }
    NotePresented(platform.pacing, platform.refreshPeriodNs, plan.present, called,
                  plan.present ? NowNs() : called);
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
