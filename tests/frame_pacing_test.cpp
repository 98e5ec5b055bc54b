// The frame pacing's arithmetic, driven without a window: single passes
// against hand-made present timings, then ten simulated minutes on displays
// of every common refresh rate, with presenting that waits for the vertical
// blank and presenting that does not, and passes whose work is steady,
// jittering or now and then long.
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
constexpr double kRates[] = {50.0, 60.0, 75.0, 120.0, 144.0, 165.0, 240.0};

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
// before it, returning whole refreshes apart), each pass wakes B before the
// blank that is to show its frame: every frame lands on the next blank, none
// is skipped and none shares one, and after the first second the read comes
// at most B before the blank. Where presenting returns at once, passes wake
// B before the ticks of a steady 60 Hz grid, which a late wake-up does not
// move.
TEST(FramePacingTest, AtSixtyHertzWakesBeforeTheBlankOrTheTick) {
    PacingState waits;
    const uint64_t firstBlank = 12 * kMs;
    uint64_t now = 5 * kMs;
    uint64_t previousBlank = 0;
    for (int pass = 0; pass < 180; ++pass) {
        const PassPlan plan = PlanPass(waits, kPeriod60, now);
        ASSERT_TRUE(plan.present);
        const uint64_t read = std::max(now, plan.wakeNs);
        if (pass == 0) {
            EXPECT_EQ(plan.wakeNs, now);  // nothing to wait for
        }
        const uint64_t called = read + kWorkNs;
        const uint64_t refreshes = (called - firstBlank + kPeriod60 - 1) / kPeriod60;
        const uint64_t blank = firstBlank + refreshes * kPeriod60;
        if (pass > 1) {
            EXPECT_EQ(blank, previousBlank + kPeriod60) << pass;  // the next blank, every time
        }
        if (pass >= 60) {
            EXPECT_LE(blank - read, BudgetNs(waits)) << pass;
            EXPECT_GE(blank - read, kWorkNs) << pass;
        }
        previousBlank = blank;
        NotePresented(waits, kPeriod60, plan, read, called, blank);
        now = blank;
    }
    EXPECT_EQ(WayOfWaking(waits, kPeriod60), Waking::kOnEveryKthBlank);
    EXPECT_EQ(BudgetNs(waits), 2200 * kUs);  // the steady pass, and the margin

    PacingState doesNot;
    now = 5 * kMs;
    uint64_t firstDue = 0;
    for (int pass = 0; pass < 90; ++pass) {
        const PassPlan plan = PlanPass(doesNot, kPeriod60, now);
        if (pass == 1) {
            firstDue = plan.dueNs;  // one step after the first present returned
            EXPECT_EQ(firstDue, 5 * kMs + 20 * kUs + kWorkNs + 300 * kUs + kStepNs);
        }
        if (pass >= 1) {
            EXPECT_EQ(plan.dueNs, firstDue + (pass - 1) * kNsPerSecond / 60) << pass;
            EXPECT_EQ(plan.wakeNs, plan.dueNs) << pass;  // nothing to wake early for
        }
        EXPECT_TRUE(plan.present);
        const uint64_t read = std::max(now, plan.wakeNs) + (pass % 7 == 3 ? 900 * kUs : 20 * kUs);
        NotePresented(doesNot, kPeriod60, plan, read, read + kWorkNs, read + kWorkNs + 300 * kUs);
        now = read + kWorkNs + 300 * kUs;
    }
    EXPECT_EQ(WayOfWaking(doesNot, kPeriod60), Waking::kOnTheGrid);
}

// A pass later than half a step past its tick starts the grid again instead
// of hurrying after it, and wakes at once; so does the pass after a hold.
TEST(FramePacingTest, StartsAgainAfterAStallOrAHold) {
    const uint64_t period144 = kNsPerSecond / 144;
    PacingState state;
    PassPlan plan;
    auto present = [&](uint64_t read) {
        NotePresented(state, period144, plan, read, read + kWorkNs, read + kWorkNs + 300 * kUs);
        return read + kWorkNs + 300 * kUs;
    };
    const uint64_t start = 2 * kMs;
    plan = PlanPass(state, period144, start);
    EXPECT_EQ(plan.wakeNs, start);  // the first pass starts the grid and reads at once
    uint64_t returned = present(start);

    plan = PlanPass(state, period144, returned);
    EXPECT_EQ(plan.wakeNs, returned + kStepNs);
    returned = present(plan.wakeNs);

    const uint64_t stalled = start + 250 * kMs;
    plan = PlanPass(state, period144, stalled);
    EXPECT_EQ(plan.wakeNs, stalled);
    returned = present(stalled);
    plan = PlanPass(state, period144, returned);
    EXPECT_EQ(plan.wakeNs, returned + kStepNs);

    RestartPacing(state);
    plan = PlanPass(state, period144, stalled + 900 * kMs);
    EXPECT_EQ(plan.wakeNs, stalled + 900 * kMs);
}

// B follows the passes: the 95th percentile of the last second plus a
// margin, and at once more after a pass that overran; within its bounds.
TEST(FramePacingTest, TheBudgetFollowsThePasses) {
    PacingState state;
    uint64_t now = 10 * kMs;
    auto pass = [&](uint64_t workNs) {
        const PassPlan plan = PlanPass(state, 0, now);
        const uint64_t read = std::max(now, plan.wakeNs);
        NotePresented(state, 0, plan, read, read + workNs, read + workNs);
        now = read + workNs;
        return BudgetNs(state);
    };
    for (int i = 0; i < 60; ++i) {
        pass(200 * kUs);
    }
    EXPECT_EQ(BudgetNs(state), 1500 * kUs);  // the floor
    EXPECT_EQ(pass(4 * kMs), 5 * kMs);      // one pass overran: at once
    EXPECT_EQ(pass(200 * kUs), 1500 * kUs); // but one in sixty is no 95th percentile
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pass(3 * kMs), 4 * kMs) << i;
    }
    for (int i = 0; i < 56; ++i) {
        EXPECT_EQ(pass(200 * kUs), 4 * kMs) << i;  // while four are in the last second
    }
    EXPECT_EQ(pass(200 * kUs), 1500 * kUs);  // three are no 95th percentile either
    EXPECT_EQ(pass(20 * kMs), kStepNs / 2);  // the ceiling
}

// A display slower than 60 Hz cannot show every frame: the frame that the
// next one would replace at the same blank is dropped, one in six at 50 Hz.
TEST(FramePacingTest, AtFiftyHertzDropsTheFramesThatWouldNeverShow) {
    const SimulatedPacingRun run =
        SimulatePacing({50.0, ReportedPeriodNs(50.0), true}, 6000, {kWorkNs}, 0, 0);
    int dropped = 0;
    for (const SimulatedPass& pass : run.passes) {
        dropped += pass.shownNs == 0 ? 1 : 0;
    }
    EXPECT_NEAR(dropped, 1000, 2);
}

struct RateFigures {
    double stepsPerSecond;
    double shortestStepMs;
    double longestStepMs;  // leaving out the steps next to a pass forced late
    int holdsOutside;      // frames shown for a number of refreshes the rate does not force
    int minHold;           // the fewest and most refreshes a shown frame stayed
    int maxHold;
    int missed;            // frames aimed at a blank and shown on a later one
    int forced;            // passes long, stalled or woken milliseconds late
    double readToShownP50Ms;  // from the input read to the blank that showed the frame
    double readToShownP99Ms;
    int overBudget;        // frames aimed at a blank, not forced, shown later than B after the read
    double budgetMedianMs; // B over the last nine minutes
    double budgetMaxMs;
};

RateFigures Measure(const SimulatedPacingRun& run) {
    RateFigures f{StepsPerSecond(run), 1e9, 0.0, 0, 1 << 30, 0, 0, 0, 0.0, 0.0, 0, 0.0, 0.0};
    const std::vector<SimulatedPass>& passes = run.passes;
    constexpr size_t kFirstSecond = 60;  // presents are found to wait, B is first measured
    for (size_t i = 1; i < passes.size(); ++i) {
        const double ms = static_cast<double>(passes[i].readNs - passes[i - 1].readNs) / 1e6;
        f.shortestStepMs = std::min(f.shortestStepMs, ms);
        const bool nearForced = passes[i].forcedLate || passes[i - 1].forcedLate ||
                                (i >= 2 && passes[i - 2].forcedLate);
        if (!nearForced && i > kFirstSecond) {
            f.longestStepMs = std::max(f.longestStepMs, ms);
        }
    }
    // The refreshes between one shown frame and the next.
    const double perStep = 1e9 / 60.0 / run.refreshPeriodNs;
    const int least = std::max(1, static_cast<int>(std::floor(perStep + 1e-6)));
    const int most = std::max(1, static_cast<int>(std::ceil(perStep - 1e-6)));
    uint64_t previous = 0;
    std::vector<double> budgets;
    for (size_t i = 0; i < passes.size(); ++i) {
        const SimulatedPass& pass = passes[i];
        f.forced += pass.forcedLate ? 1 : 0;
        if (i >= 3600) {
            budgets.push_back(static_cast<double>(pass.budgetNs) / 1e6);
        }
        if (pass.shownNs == 0) {
            continue;
        }
        if (pass.aimedAtBlank && pass.shownNs > pass.dueNs + 1 * kMs) {
            f.missed += 1;
        } else if (pass.aimedAtBlank && !pass.forcedLate && i >= kFirstSecond &&
                   pass.shownNs - pass.readNs > pass.budgetNs + kSimulatedPresentNs) {
            f.overBudget += 1;
        }
        if (previous != 0 && i > kFirstSecond) {
            const int hold = static_cast<int>(
                std::lround(static_cast<double>(pass.shownNs - previous) / run.refreshPeriodNs));
            f.minHold = std::min(f.minHold, hold);
            f.maxHold = std::max(f.maxHold, hold);
            f.holdsOutside += (hold < least || hold > most) ? 1 : 0;
        }
        previous = pass.shownNs;
    }
    std::sort(budgets.begin(), budgets.end());
    f.budgetMedianMs = budgets[budgets.size() / 2];
    f.budgetMaxMs = budgets.back();
    const std::vector<double> delays = ReadToShownNs(run);
    f.readToShownP50Ms = delays[delays.size() / 2] / 1e6;
    f.readToShownP99Ms = delays[delays.size() * 99 / 100] / 1e6;
    return f;
}

void Print(const std::string& label, const RateFigures& f) {
    std::printf("%-28s %.4f steps/s, steps %.2f..%.2f ms apart, holds %d..%d (%d outside), "
                "read to blank p50 %.2f p99 %.2f ms, B median %.2f max %.2f ms, %d missed of %d forced, "
                "%d over B\n",
                label.c_str(), f.stepsPerSecond, f.shortestStepMs, f.longestStepMs, f.minHold,
                f.maxHold, f.holdsOutside, f.readToShownP50Ms, f.readToShownP99Ms, f.budgetMedianMs,
                f.budgetMaxMs, f.missed, f.forced, f.overBudget);
}

// The longest a step may take where nothing forced it late: one and a half
// steps, or, where frames aim at the blanks of a display that is no
// multiple of 60 Hz, a step and one refresh (a frame that must wait for the
// blank after next, as the rate forces).
double LongestStepBoundMs(double hz) {
    if (RefreshesPerStep(ReportedPeriodNs(hz)) >= 1) {
        return 1000.0 / 40;
    }
    return std::max(1000.0 / 40, 1000.0 / 60 + 1000.0 / hz + 0.5);
}

// A forced miss costs the step it held up: it shows a blank later, and the
// steps after it go on from there rather than hurry. That much slip, and
// one step more, is all a run may fall behind a steady 60 Hz.
double SlipBoundMs(const RateFigures& f, double hz) {
    return f.missed * (1000.0 / 60 + 1000.0 / hz) + 1000.0 / 60;
}

// Ten simulated minutes at each rate, sleeps now and then waking 3 ms late:
// 60 steps a second but for the steps forced misses cost, every step more
// than half a step after the last and, but next to a late wake-up, no later
// than the rate allows (so no tick has two steps or none), and, where
// presenting waits, every frame shown for as many refreshes as the rate
// forces (exactly k at k x 60 Hz; 2 or 3 at 144 Hz) but for the ones a late
// wake-up pushed to the next blank.
TEST(FramePacingTest, SixtyStepsASecondOnEveryRefreshRate) {
    constexpr int kLateEvery = 997;
    for (bool waits : {true, false}) {
        for (double hz : kRates) {
            const SimulatedPacingRun run = SimulatePacing({hz, ReportedPeriodNs(hz), waits},
                                                          kTenMinutesOfSteps, {kWorkNs}, kLateEvery, 0);
            const RateFigures f = Measure(run);
            const std::string label = std::to_string(static_cast<int>(hz)) + " Hz, presenting " +
                                      (waits ? "waits" : "does not wait");
            Print(label, f);
            EXPECT_LE(f.stepsPerSecond, 60.006) << label;
            EXPECT_LE(SlipNs(run) / 1e6, SlipBoundMs(f, hz)) << label;
            EXPECT_GT(f.shortestStepMs, 1000.0 / 120) << label;
            EXPECT_LT(f.longestStepMs, LongestStepBoundMs(hz)) << label;
            if (waits) {
                EXPECT_LE(f.holdsOutside, 2 * run.bigLateWakeups) << label;
                EXPECT_LE(f.missed, f.forced) << label;
            } else {
                EXPECT_EQ(f.missed, 0) << label;
            }
        }
    }
}

// The passes' own time at every rate where presenting waits: steady,
// jittering by up to 2 ms, and one pass in 500 taking 12 ms more. The input
// is read at most B plus the present's own time before the blank that shows
// its frame; no more blanks are missed than the long passes and late
// wake-ups force; B settles between its bounds.
TEST(FramePacingTest, EachFrameIsReadAtMostTheBudgetBeforeItsBlank) {
    struct Load {
        const char* name;
        SimulatedWork work;
        double budgetLeastMs;  // B's median settles within these
        double budgetMostMs;
    };
    const Load loads[] = {
        {"steady", {kWorkNs}, 2.3, 2.45},          // the pass, a late wake-up and the margin
        {"jittering", {kWorkNs, 2 * kMs}, 4.1, 4.4},
        {"long now and then", {kWorkNs, 0, 500, 12 * kMs}, 2.3, 2.45},
    };
    for (const Load& load : loads) {
        for (double hz : kRates) {
            const SimulatedPacingRun run = SimulatePacing({hz, ReportedPeriodNs(hz), true},
                                                          kTenMinutesOfSteps, load.work, 997, 0);
            const RateFigures f = Measure(run);
            const std::string label = std::to_string(static_cast<int>(hz)) + " Hz, " + load.name;
            Print(label, f);
            EXPECT_EQ(f.overBudget, 0) << label;
            EXPECT_LE(f.missed, f.forced) << label;
            EXPECT_GE(f.budgetMedianMs, load.budgetLeastMs) << label;
            EXPECT_LE(f.budgetMedianMs, load.budgetMostMs) << label;
            EXPECT_LE(f.budgetMaxMs, 1000.0 / 120) << label;
            EXPECT_LE(SlipNs(run) / 1e6, SlipBoundMs(f, hz)) << label;
            EXPECT_GT(f.shortestStepMs, 1000.0 / 120) << label;
        }
    }
}

// A display within 1 % of a multiple of 60 Hz is followed as that multiple:
// every frame for exactly one or two refreshes, so steps keep the display's
// own 59.94 a second rather than judder to make 60.
TEST(FramePacingTest, NearMultiplesFollowTheDisplayWithoutJudder) {
    for (double hz : {59.94, 119.88}) {
        const SimulatedPacingRun run =
            SimulatePacing({hz, ReportedPeriodNs(hz), true}, kTenMinutesOfSteps, {kWorkNs}, 0, 0);
        const RateFigures f = Measure(run);
        const int k = static_cast<int>(std::lround(hz / 60.0));
        EXPECT_EQ(f.minHold, k) << hz;
        EXPECT_EQ(f.maxHold, k) << hz;
        // Once the blanks are found, over the rest of the ten minutes.
        const double span = static_cast<double>(run.passes.back().readNs - run.passes[60].readNs);
        EXPECT_NEAR(static_cast<double>(run.passes.size() - 61) * 1e9 / span, hz / k, 0.001) << hz;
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
            SimulatePacing(display, kTenMinutesOfSteps, {kWorkNs}, 997, 0);
        const RateFigures f = Measure(run);
        Print("slow presents up to " + std::to_string(slowestNs / kMs) + " ms", f);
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
                SimulatePacing(display, 1200, {kWorkNs}, 0, kStallAt, stallNs);
            for (size_t i = kStallAt + 1; i < run.passes.size(); ++i) {
                const double ms =
                    static_cast<double>(run.passes[i].readNs - run.passes[i - 1].readNs) / 1e6;
                ASSERT_GE(ms, 1000.0 / 120)
                    << display.refreshHz << " Hz, stall " << stallNs << " ns, step " << i;
            }
            EXPECT_GT(static_cast<double>(run.passes[kStallAt + 1].readNs -
                                          run.passes[kStallAt].readNs),
                      static_cast<double>(stallNs))
                << display.refreshHz;
        }
    }
}

}  // namespace
