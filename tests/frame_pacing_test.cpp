// The frame pacing's arithmetic, driven without a window: single passes
// against hand-made present timings, then ten simulated minutes on displays
// of every common refresh rate, with presenting that waits for the vertical
// blank and presenting that does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/frame_pacing.h"
#include "tests/simulated_display.h"

namespace {

constexpr uint64_t kMs = 1000000;
constexpr uint64_t kUs = 1000;
constexpr uint64_t kPeriod60 = kNsPerSecond / 60;
constexpr int kTenMinutesOfSteps = 60 * 60 * 10;
constexpr uint64_t kWorkNs = 1200 * kUs;  // a pass's update and drawing

TEST(FramePacingTest, RefreshesPerStepCountsWholeMultiplesWithinOnePercent) {
    struct Case {
        uint64_t periodNs;
        int refreshes;
    };
    const Case cases[] = {
        {0, 1},                        // the display does not say: 60 Hz
        {kNsPerSecond / 60, 1},        {kNsPerSecond / 59, 0},  // 1.7 % off
        {kNsPerSecond / 61, 0},        {kNsPerSecond / 120, 2},
        {kNsPerSecond / 119, 2},       // 119.88 Hz and its like
        {kNsPerSecond / 240, 4},       {kNsPerSecond / 180, 3},
        {kNsPerSecond / 50, 0},        {kNsPerSecond / 75, 0},
        {kNsPerSecond / 144, 0},       {kNsPerSecond / 165, 0},
        {kNsPerSecond / 30, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefreshesPerStep(c.periodNs), c.refreshes) << "period " << c.periodNs << " ns";
    }
}

// At 60 Hz, once presents are seen to wait for the blank (called well
// before it, returning whole refreshes apart), the ticks move toward half a
// refresh before the blank, a little each step: every frame lands on the
// next blank, none is skipped and none shares one. Where presenting returns
// at once, frames are due on a steady 60 Hz grid, which a late wake-up does
// not move.
TEST(FramePacingTest, AtSixtyHertzFollowsTheBlankOrASteadyGrid) {
    PacingState waits;
    const uint64_t firstBlank = 12 * kMs;  // the first present waits 7 ms
    uint64_t now = 5 * kMs;
    uint64_t previousTick = 0;
    uint64_t previousBlank = 0;
    for (int pass = 0; pass < 120; ++pass) {
        const PresentPlan plan = PlanPresent(waits, kPeriod60, now);
        ASSERT_TRUE(plan.present);
        const uint64_t called = std::max(now, plan.sleepUntilNs);
        const uint64_t refreshes = (called - firstBlank + kPeriod60 - 1) / kPeriod60;
        const uint64_t blank = firstBlank + refreshes * kPeriod60;
        if (pass > 0) {
            EXPECT_EQ(blank, previousBlank + kPeriod60) << pass;  // the next blank, every time
        }
        if (pass > 1) {
            const int64_t step = static_cast<int64_t>(plan.sleepUntilNs - previousTick);
            EXPECT_GE(step, static_cast<int64_t>(kPeriod60) - 20000) << pass;
            EXPECT_LE(step, static_cast<int64_t>(kPeriod60) + 200000) << pass;
        }
        previousTick = plan.sleepUntilNs != 0 ? plan.sleepUntilNs : called;
        previousBlank = blank;
        NotePresented(waits, kPeriod60, true, called, blank);
        now = blank + kWorkNs;
    }
    // By now the ticks sit half a refresh before the blanks.
    EXPECT_NEAR(static_cast<double>(previousBlank - previousTick), kPeriod60 / 2.0, 200000.0);

    PacingState doesNot;
    const uint64_t gridStart = 5 * kMs;
    now = gridStart;
    for (int pass = 0; pass < 4; ++pass) {
        const PresentPlan plan = PlanPresent(doesNot, kPeriod60, now);
        const uint64_t tick = gridStart + pass * kNsPerSecond / 60;
        EXPECT_EQ(plan.sleepUntilNs, pass == 0 ? 0 : tick) << pass;
        EXPECT_TRUE(plan.present);
        const uint64_t called = tick + (pass == 2 ? 900 * kUs : 20 * kUs);  // woke late
        NotePresented(doesNot, kPeriod60, true, called, called + 300 * kUs);
        now = called + 300 * kUs + kWorkNs;
    }
}

// Off 60 Hz the frame waits for its tick before presenting, and a pass late
// by more than a step starts the grid again instead of hurrying after it.
TEST(FramePacingTest, PresentsAtTicksAndStartsAgainAfterAStall) {
    const uint64_t period144 = kNsPerSecond / 144;
    PacingState state;
    const uint64_t start = 2 * kMs;
    PresentPlan plan = PlanPresent(state, period144, start);
    EXPECT_EQ(plan.sleepUntilNs, 0u);  // the first frame starts the grid
    EXPECT_TRUE(plan.present);
    NotePresented(state, period144, true, start, start + 300 * kUs);

    plan = PlanPresent(state, period144, start + 2 * kMs);
    EXPECT_EQ(plan.sleepUntilNs, start + kNsPerSecond / 60);
    NotePresented(state, period144, true, plan.sleepUntilNs, plan.sleepUntilNs + 300 * kUs);

    const uint64_t stalled = start + 250 * kMs;
    plan = PlanPresent(state, period144, stalled);
    EXPECT_EQ(plan.sleepUntilNs, 0u);
    NotePresented(state, period144, true, stalled, stalled + 300 * kUs);
    plan = PlanPresent(state, period144, stalled + 2 * kMs);
    EXPECT_EQ(plan.sleepUntilNs, stalled + kNsPerSecond / 60);
}

// A display slower than 60 Hz cannot show every frame: the frame that the
// next one would replace at the same blank is dropped, one in six at 50 Hz.
TEST(FramePacingTest, AtFiftyHertzDropsTheFramesThatWouldNeverShow) {
    const SimulatedPacingRun run = SimulatePacing({50.0, ReportedPeriodNs(50.0), true}, 6000,
                                                  kWorkNs, 0, 0);
    int dropped = 0;
    for (uint64_t shown : run.shownNs) {
        dropped += shown == 0 ? 1 : 0;
    }
    EXPECT_NEAR(dropped, 1000, 2);
}

struct RateFigures {
    double stepsPerSecond;
    double shortestStepMs;
    double longestStepMs;
    int holdsOutside;     // frames shown for a number of refreshes the rate does not force
    int minHold;          // the fewest and most refreshes a shown frame stayed
    int maxHold;
};

RateFigures Measure(const SimulatedPacingRun& run) {
    RateFigures figures{StepsPerSecond(run), 1e9, 0.0, 0, 1 << 30, 0};
    for (size_t i = 1; i < run.stepNs.size(); ++i) {
        const double ms = static_cast<double>(run.stepNs[i] - run.stepNs[i - 1]) / 1e6;
        figures.shortestStepMs = std::min(figures.shortestStepMs, ms);
        figures.longestStepMs = std::max(figures.longestStepMs, ms);
    }
    // The refreshes between one shown frame and the next.
    const double perStep = 1e9 / 60.0 / run.refreshPeriodNs;
    const int least = std::max(1, static_cast<int>(std::floor(perStep + 1e-6)));
    const int most = std::max(1, static_cast<int>(std::ceil(perStep - 1e-6)));
    uint64_t previous = 0;
    for (uint64_t shown : run.shownNs) {
        if (shown == 0) {
            continue;
        }
        if (previous != 0) {
            const int hold = static_cast<int>(
                std::lround(static_cast<double>(shown - previous) / run.refreshPeriodNs));
            figures.minHold = std::min(figures.minHold, hold);
            figures.maxHold = std::max(figures.maxHold, hold);
            figures.holdsOutside += (hold < least || hold > most) ? 1 : 0;
        }
        previous = shown;
    }
    return figures;
}

// Ten simulated minutes at each rate: 60 steps a second within 0.1 %, every
// step between half and one and a half steps after the last (so no tick has
// two steps or none), and, where presenting waits, every frame shown for as
// many refreshes as the rate forces (exactly k at k x 60 Hz; 2 or 3 at
// 144 Hz) but for the ones a late wake-up pushed to the next blank.
TEST(FramePacingTest, SixtyStepsASecondOnEveryRefreshRate) {
    const double rates[] = {50.0, 60.0, 75.0, 120.0, 144.0, 165.0, 240.0};
    constexpr int kLateEvery = 997;
    for (bool waits : {true, false}) {
        for (double hz : rates) {
            const SimulatedPacingRun run = SimulatePacing({hz, ReportedPeriodNs(hz), waits},
                                                          kTenMinutesOfSteps, kWorkNs, kLateEvery, 0);
            const RateFigures f = Measure(run);
            const std::string label = std::to_string(static_cast<int>(hz)) + " Hz, presenting " +
                                      (waits ? "waits" : "does not wait");
            std::printf("%-34s %.4f steps/s, steps %.2f to %.2f ms apart, holds %d..%d refreshes, "
                        "%d outside after %d late wake-ups\n",
                        label.c_str(), f.stepsPerSecond, f.shortestStepMs, f.longestStepMs,
                        f.minHold, f.maxHold, f.holdsOutside, run.bigLateWakeups);
            EXPECT_NEAR(f.stepsPerSecond, 60.0, 0.06) << label;
            EXPECT_GT(f.shortestStepMs, 1000.0 / 120) << label;
            EXPECT_LT(f.longestStepMs, 1000.0 / 40) << label;
            if (waits) {
                EXPECT_LE(f.holdsOutside, 2 * run.bigLateWakeups) << label;
            }
        }
    }
}

// A display within 1 % of a multiple of 60 Hz is followed as that multiple:
// every frame for exactly one or two refreshes, so steps keep the display's
// own 59.94 a second rather than judder to make 60.
TEST(FramePacingTest, NearMultiplesFollowTheDisplayWithoutJudder) {
    for (double hz : {59.94, 119.88}) {
        const SimulatedPacingRun run =
            SimulatePacing({hz, ReportedPeriodNs(hz), true}, kTenMinutesOfSteps, kWorkNs, 0, 0);
        const RateFigures f = Measure(run);
        const int k = static_cast<int>(std::lround(hz / 60.0));
        EXPECT_EQ(f.minHold, k) << hz;
        EXPECT_EQ(f.maxHold, k) << hz;
        EXPECT_NEAR(f.stepsPerSecond, hz / k, 0.001) << hz;
    }
}

// Presents that do not wait but take long and varying times (OpenGL drawn
// by the processor) look now and then like waits for a blank: following
// them must never bring a step early, nor slow the steps down.
TEST(FramePacingTest, SlowPresentsThatDoNotWaitKeepTheSteps) {
    for (uint64_t slowestNs : {6 * kMs, 12 * kMs}) {
        SimulatedDisplay display{60.0, 0, false};
        display.slowPresentNs = slowestNs;
        const SimulatedPacingRun run =
            SimulatePacing(display, kTenMinutesOfSteps, kWorkNs, 997, 0);
        const RateFigures f = Measure(run);
        EXPECT_NEAR(f.stepsPerSecond, 60.0, 0.06) << slowestNs;
        EXPECT_GT(f.shortestStepMs, 1000.0 / 60 - 3.1) << slowestNs;  // a 3 ms late wake-up at most
    }
}

// After a pass that stalls, for 200 ms or for a step and a half, steps go on
// at least half a step apart: no burst of catching up, on a display that
// waits and on one that does not.
TEST(FramePacingTest, NoBurstAfterAStall) {
    constexpr int kStallAt = 600;
    for (uint64_t stallNs : {200 * kMs, 25 * kMs}) {
        for (const SimulatedDisplay& display :
             {SimulatedDisplay{60.0, ReportedPeriodNs(60.0), false},
              SimulatedDisplay{60.0, ReportedPeriodNs(60.0), true},
              SimulatedDisplay{144.0, ReportedPeriodNs(144.0), true},
              SimulatedDisplay{240.0, ReportedPeriodNs(240.0), true},
              SimulatedDisplay{60.0, 0, false}}) {
            const SimulatedPacingRun run =
                SimulatePacing(display, 1200, kWorkNs, 0, kStallAt, stallNs);
            for (size_t i = kStallAt + 1; i < run.stepNs.size(); ++i) {
                const double ms = static_cast<double>(run.stepNs[i] - run.stepNs[i - 1]) / 1e6;
                ASSERT_GE(ms, 1000.0 / 120)
                    << display.refreshHz << " Hz, stall " << stallNs << " ns, step " << i;
            }
            EXPECT_GT(static_cast<double>(run.stepNs[kStallAt] - run.stepNs[kStallAt - 1]),
                      static_cast<double>(stallNs))
                << display.refreshHz;
        }
    }
}

}  // namespace
