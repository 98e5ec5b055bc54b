// Pacing the frame loop: the arithmetic over measured times declared in
// frame_pacing.h, and the platform's side of it. That side owns everything
// about time in the platform: the monotonic clock, the sleep at the start of
// each pass (in PumpMessages, before the input is read) and how late it may
// wake, the present at once at the pass's end, the refresh rate of the
// display that shows the window, and the restart after a hold.
#include "platform/frame_pacing.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

// The clock and the sleep: POSIX's; on Windows the performance counter and
// a high-resolution waitable timer, since winpthreads' clock_nanosleep
// returns at once; in a page, the page's animation frames (browser_web.cpp).
#if defined(_WIN32)
#include <windows.h>

namespace {

constexpr int64_t kTimerUnitNs = 100;  // a waitable timer counts in 100 ns units
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which mingw-w64 10's headers lack.
constexpr DWORD kHighResolutionTimer = 0x00000002;

HANDLE sleepTimer = nullptr;  // the high-resolution timer SleepUntil waits on

uint64_t NowNs() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER hz{};
        QueryPerformanceFrequency(&hz);
        return static_cast<uint64_t>(hz.QuadPart);
    }();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
    // Whole seconds and the rest apart, so that the product never overflows.
    return ticks / frequency * kNsPerSecond + ticks % frequency * kNsPerSecond / frequency;
}

// Makes the timer SleepUntil waits on, as pacing starts.
void SharpenSleep() {
    if (sleepTimer != nullptr) {
        return;
    }
    // High resolution from Windows 10 1803 on; older systems refuse the flag
    // and get a plain timer, which wakes on the system's timer ticks.
    sleepTimer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer,
                                        TIMER_ALL_ACCESS);
    if (sleepTimer == nullptr) {
        sleepTimer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
}

// Sleeps until NowNs reads deadlineNs; a time past returns at once.
void SleepUntil(uint64_t deadlineNs) {
    const uint64_t now = NowNs();
    if (deadlineNs <= now) {
        return;
    }
    SharpenSleep();
    const int64_t waitNs = static_cast<int64_t>(deadlineNs - now);
    LARGE_INTEGER due{};
    due.QuadPart = -((waitNs + kTimerUnitNs - 1) / kTimerUnitNs);  // negative: relative to now
    if (sleepTimer == nullptr || !SetWaitableTimer(sleepTimer, &due, 0, nullptr, nullptr, FALSE)) {
        Sleep(static_cast<DWORD>(waitNs / 1000000));
        return;
    }
    WaitForSingleObject(sleepTimer, INFINITE);
}

}  // namespace
#elif defined(__EMSCRIPTEN__)
#include "platform/browser_web.h"

namespace {

uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

// A pass waits for the page's animation frames, always for one, so that the
// page draws and takes input between passes, and for more only while its
// time is still three quarters of a step away: at 60 Hz the frame before the
// time is taken even when a slow present put the grid's ticks well after the
// frames, while on a faster display the frames a whole step early are passed
// over. There is no timer slack to narrow.
constexpr uint64_t kFrameEarlyNs = kStepNs * 3 / 4;  // a frame this early before its time is taken

void SleepUntil(uint64_t deadlineNs) {
    CountPassForPage();
    do {
        AwaitAnimationFrame();
    } while (NowNs() + kFrameEarlyNs < deadlineNs);
}

void SharpenSleep() {}

}  // namespace
#else
#include <sys/prctl.h>

namespace {

constexpr unsigned long kPacingTimerSlackNs = 1000;  // how late the pacing sleep may wake

uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

// Sleeps until the monotonic clock reads deadlineNs; a time past returns at once.
void SleepUntil(uint64_t deadlineNs) {
    const timespec until{static_cast<time_t>(deadlineNs / kNsPerSecond),
                         static_cast<long>(deadlineNs % kNsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Wake from the pacing sleep within microseconds, not the default 50.
void SharpenSleep() {
    prctl(PR_SET_TIMERSLACK, kPacingTimerSlackNs);
}

}  // namespace
#endif

namespace {

constexpr uint64_t kPercent = 100;
constexpr uint64_t kMultipleTolerancePercent = 1;  // 119.88 Hz counts as 120
constexpr uint64_t kBudgetPercentile = 95;         // B covers all but the slowest twentieth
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

void StartGrid(PacingState& state, uint64_t originNs) {
    state.gridOriginNs = originNs;
    state.ticksSinceOrigin = 0;
}

// The first vertical blank at or after timeNs, from the last blank seen.
uint64_t FirstBlankFrom(const PacingState& state, uint64_t periodNs, uint64_t timeNs) {
    if (timeNs <= state.lastBlankNs) {
        return state.lastBlankNs;
    }
    const uint64_t refreshes = (timeNs - state.lastBlankNs + periodNs - 1) / periodNs;
    return state.lastBlankNs + refreshes * periodNs;
}

// When the frame of the grid's tick `ticks` is due: the tick itself, or
// the first blank at or after it.
uint64_t DueNs(const PacingState& state, Waking way, uint64_t periodNs, uint64_t ticks) {
    const uint64_t tick = TickNs(state, ticks);
    return way == Waking::kOnTheFirstBlankAfterTheTick ? FirstBlankFrom(state, periodNs, tick) : tick;
}

// A pass on the grid is too late for its tick once it is half a step behind
// it; one that aims at a blank, once that blank is nearer than B.
bool IsTooLate(const PacingState& state, Waking way, uint64_t periodNs, uint64_t budgetNs,
               uint64_t nowNs) {
    const uint64_t due = DueNs(state, way, periodNs, state.ticksSinceOrigin);
    return way == Waking::kOnTheGrid ? nowNs > due + kStepNs / 2 : due < nowNs + budgetNs;
}

// earlyNs before dueNs, but never sooner than half a step after the last
// read, so that a jump in B cannot bring two steps together.
uint64_t WakeBefore(const PacingState& state, uint64_t dueNs, uint64_t earlyNs) {
    return std::max(dueNs > earlyNs ? dueNs - earlyNs : 0, state.lastReadNs + kStepNs / 2);
}

void NoteBudgetSample(PacingState& state, uint64_t sampleNs) {
    state.samplesNs[state.samplesTaken % kBudgetSamples] =
        static_cast<uint32_t>(std::min<uint64_t>(sampleNs, kNsPerSecond));
    state.samplesTaken += 1;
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

Waking WayOfWaking(const PacingState& state, uint64_t refreshPeriodNs) {
    if (state.waitedInRow < kSurePresents) {
        return Waking::kOnTheGrid;
    }
    return RefreshesPerStep(refreshPeriodNs) >= 1 ? Waking::kOnEveryKthBlank
                                                  : Waking::kOnTheFirstBlankAfterTheTick;
}

// The 95th percentile of the last second of passes plus the margin, or the
// newest pass plus the margin where that took longer; the most until passes
// have been timed.
uint64_t BudgetNs(const PacingState& state) {
    if (state.samplesTaken == 0) {
        return kMaxBudgetNs;
    }
    const int count = static_cast<int>(std::min<uint64_t>(state.samplesTaken, kBudgetSamples));
    uint32_t sorted[kBudgetSamples];
    std::copy(state.samplesNs, state.samplesNs + count, sorted);
    const int rank = static_cast<int>((count * kBudgetPercentile + kPercent - 1) / kPercent) - 1;
    std::nth_element(sorted, sorted + rank, sorted + count);
    const uint64_t newest = state.samplesNs[(state.samplesTaken - 1) % kBudgetSamples];
    const uint64_t need = std::max<uint64_t>(sorted[rank], newest);
    return std::clamp(need + kBudgetMarginNs, kMinBudgetNs, kMaxBudgetNs);
}

PassPlan PlanPass(PacingState& state, uint64_t refreshPeriodNs, uint64_t nowNs) {
    const uint64_t period = PeriodOrStep(refreshPeriodNs);
    const Waking way = WayOfWaking(state, refreshPeriodNs);
    const uint64_t budget = BudgetNs(state);
    PassPlan plan;
    // The first pass, and one too late for its frame, start a new grid. On
    // the grid it starts here and now, to be moved to where this pass's
    // present returns; aiming at the blank, at the first blank the pass can
    // still make.
    if (state.gridOriginNs == 0 || IsTooLate(state, way, period, budget, nowNs)) {
        if (way == Waking::kOnTheGrid) {
            StartGrid(state, nowNs);
            plan.anchorsGrid = true;
        } else {
            StartGrid(state, FirstBlankFrom(state, period, nowNs + budget));
        }
    }
    uint64_t wake = 0;
    switch (way) {
        case Waking::kOnTheGrid:
            plan.dueNs = TickNs(state, state.ticksSinceOrigin);
            wake = plan.dueNs;
            break;
        case Waking::kOnEveryKthBlank:
            // Each frame shown starts the grid again k refreshes on, so its
            // tick is the blank.
            plan.dueNs = TickNs(state, state.ticksSinceOrigin);
            wake = WakeBefore(state, plan.dueNs, budget);
            break;
        case Waking::kOnTheFirstBlankAfterTheTick: {
            plan.dueNs = DueNs(state, way, period, state.ticksSinceOrigin);
            plan.present = plan.dueNs != DueNs(state, way, period, state.ticksSinceOrigin + 1);
            // A dropped frame's pass goes between its neighbours.
            wake = WakeBefore(state, plan.dueNs, plan.present ? budget : budget + period / 2);
            break;
        }
    }
    plan.wakeNs = std::max(nowNs, wake);
    return plan;
}

void NotePresented(PacingState& state, uint64_t refreshPeriodNs, const PassPlan& plan,
                   uint64_t readNs, uint64_t calledNs, uint64_t returnedNs) {
    if (state.gridOriginNs == 0) {
        return;  // a hold came between the pass's start and its present
    }
    state.lastReadNs = readNs;
    const uint64_t period = PeriodOrStep(refreshPeriodNs);
    bool waited = false;
    if (plan.present) {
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
    // The pass's own time: from its planned wake (so a late wake-up counts)
    // to the frame handed over, which is when presenting was called where it
    // waits for the blank.
    const uint64_t handedOver = plan.present && !waited ? returnedNs : calledNs;
    NoteBudgetSample(state, handedOver > plan.wakeNs ? handedOver - plan.wakeNs : 0);
    // The coming frame's tick.
    if (plan.anchorsGrid) {
        StartGrid(state, returnedNs + kStepNs);
    } else if (WayOfWaking(state, refreshPeriodNs) == Waking::kOnEveryKthBlank) {
        StartGrid(state, returnedNs + static_cast<uint64_t>(RefreshesPerStep(refreshPeriodNs)) * period);
    } else {
        state.ticksSinceOrigin += 1;
    }
}

void RestartPacing(PacingState& state) {
    PacingState restarted;
    std::copy(state.samplesNs, state.samplesNs + kBudgetSamples, restarted.samplesNs);
    restarted.samplesTaken = state.samplesTaken;
    state = restarted;
}

// --- The platform's pacing -----------------------------------------------------

namespace {

bool pacingOn = true;          // passes keep to 60 a second
uint64_t refreshPeriodNs = 0;  // one refresh of the window's display; 0 when it does not say
PacingState pacing;            // the grid and what presenting was seen to do
PassPlan pass;                 // the plan of the pass under way
uint64_t inputReadNs = 0;      // when the pass under way read its input
uint64_t lastPresentNs = 0;    // when a frame was last handed to the display

}  // namespace

void StartPacing() {
    ReadRefreshPeriod();
    RestartFramePacing();
    SharpenSleep();
    PlatformLog("refresh every %llu ns", static_cast<unsigned long long>(refreshPeriodNs));
}

void RestartFramePacing() {
    RestartPacing(pacing);
    pass = PassPlan{};
}

void ReadRefreshPeriod() {
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(platform.window);
    int hz = 0;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0) {
        hz = mode.refresh_rate;
    }
    // 0 when the display does not say: pacing counts it as 60 Hz.
    refreshPeriodNs = hz > 0 ? kNsPerSecond / static_cast<uint64_t>(hz) : 0;
}

void WaitForInputRead() {
    if (pacingOn) {
        pass = PlanPass(pacing, refreshPeriodNs, NowNs());
        SleepUntil(pass.wakeNs);
    }
    inputReadNs = NowNs();
}

int PresentFrame() {
    if (!HoldWhileInactive()) {
        return -1;
    }
    const bool present = !pacingOn || pass.present;
    const uint64_t called = NowNs();
    if (present) {
        lastPresentNs = called;
        ShowBackBuffer();
    }
    if (pacingOn) {
        NotePresented(pacing, refreshPeriodNs, pass, inputReadNs, called, present ? NowNs() : called);
    }
    return 0;
}

// --- Test and benchmark hooks (platform/testing.h) -----------------------

void SetPacing(bool on) {
    pacingOn = on;
}

uint64_t RefreshPeriodNs() {
    return PeriodOrStep(refreshPeriodNs);
}

uint64_t LastPresentNs() {
    return lastPresentNs;
}

uint64_t PacingBudgetNs() {
    return BudgetNs(pacing);
}
