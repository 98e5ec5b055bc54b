// A whole game of the real binary, played by the tests: over stand-in
// pictures they choose 易しい, click into play and swing now and then while
// the petals fall, wait for the results screen, watch the four stages of the
// reveal appear about a second apart, and click back to the title screen. A
// game at 易しい lasts about a minute; four are allowed. Each step needs the
// one before: once one fails, the rest are skipped.
#include "tests/e2e/e2e.h"

#include <iostream>

namespace {

constexpr int kGameWaitMs = 240000;   // for five real petals to fall
constexpr int kSwingEveryMs = 7000;   // between the player's swings in play
constexpr int kLookEveryMs = 250;     // between looks at the window in play
constexpr int kStageWaitMs = 3000;    // for the next stage of the reveal
// From the second stage on they come 60 frames apart.
constexpr int kLongestStageGapMs = 2500;
// The lines that stages 1 to 4 add start at these rows: the label, the
// count, the master's heading, his words. A line's ink lies a little below
// its top, clear of the line above: rows top+14 to top+36 tell it is there.
constexpr int kStageRows[] = {170, 210, 260, 300};
constexpr int kInkFromPx = 14;
constexpr int kInkRowsPx = 22;

class FullGame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ReleaseInputs();
        startReason = StartOverStandIns(&copy);
    }
    static void TearDownTestSuite() {
        ReleaseInputs();
        EndGame(&copy);
    }
    void SetUp() override {
        ASSERT_EQ(startReason, "") << "the game starts over stand-in pictures";
        if (broken) {
            GTEST_SKIP() << "an earlier step failed";
        }
    }
    void TearDown() override { broken = broken || HasFailure(); }

    static Child copy;
    static std::string startReason;
    static bool broken;
    static int64_t resultsAtMs;
};

Child FullGame::copy;
std::string FullGame::startReason;
bool FullGame::broken = false;
int64_t FullGame::resultsAtMs = 0;

// The stage the results screen shows (white texts and no yellow credit),
// judged by which lines hold white; -1 when it is not the results screen.
int ReadResultsStage(Window window, std::string* reason) {
    const std::optional<Shot> shot = ReadShot(window, {}, reason);
    if (!shot) {
        return -1;
    }
    if (CountColours(*shot, {kYellow}) != 0 || CountColours(*shot, {kWhite}) == 0) {
        *reason = "not the results screen";
        return -1;
    }
    int stage = 0;
    for (int row : kStageRows) {
        const std::optional<Shot> line = ReadShot(window, {0, row + kInkFromPx, kGameWidthPx, kInkRowsPx}, reason);
        if (!line) {
            return -1;
        }
        stage += CountColours(*line, {kWhite}) != 0 ? 1 : 0;
    }
    return stage;
}

TEST_F(FullGame, PointerOnEasyAndAClickBeginPlay) {
    ASSERT_EQ(PointAt(copy.window, 100, 340), "");
    ASSERT_EQ(Poll(kPointerWaitMs, [] { return CheckBoxCoversRow(copy.window, 320); }), "");
    Click();
    EXPECT_EQ(Poll(kPlayWaitMs, [] { return CheckPlayShows(copy.window, kSwordAtRest); }), "");
}

TEST_F(FullGame, WithASwingEvery7sTheGameReachesTheResultsWithin240s) {
    const int64_t startedMs = ReadClockMs();
    int64_t lastSwingMs = startedMs;
    while (true) {
        std::string reason;
        const int stage = ReadResultsStage(copy.window, &reason);
        if (stage >= 0) {
            resultsAtMs = ReadClockMs();
            std::cout << "# results after " << (resultsAtMs - startedMs) / 1000 << " s of play\n";
            KeepShot(copy.window, "results-stage" + std::to_string(stage));
            EXPECT_LE(stage, 1) << "the results screen was first seen at a later stage";
            return;
        }
        const int64_t nowMs = ReadClockMs();
        if (nowMs - startedMs > kGameWaitMs) {
            KeepShot(copy.window, "no-results");
            FAIL() << "no results screen after " << kGameWaitMs << " ms: " << reason;
        }
        // A swing now and then: it may cut a petal, or a decoy, whose
        // banner the next swing splits.
        if (nowMs - lastSwingMs > kSwingEveryMs) {
            Click();
            lastSwingMs = nowMs;
        }
        SleepMs(kLookEveryMs);
    }
}

TEST_F(FullGame, TheRevealsFourStagesAppearInTurnEachWithin3s) {
    int64_t previousMs = resultsAtMs;
    std::string gaps;
    for (int want = 1; want <= 4; ++want) {
        int stage = -1;
        const std::string reason = Poll(kStageWaitMs, [&]() -> std::string {
            std::string why;
            stage = ReadResultsStage(copy.window, &why);
            if (stage < 0) {
                return why;
            }
            return stage >= want ? "" : "stage " + std::to_string(stage) + " shows";
        });
        ASSERT_EQ(reason, "") << "stage " << want << " did not show";
        ASSERT_EQ(stage, want) << "a later stage showed where " << want << " was due";
        const int64_t seenMs = ReadClockMs();
        KeepShot(copy.window, "results-stage" + std::to_string(want));
        const int64_t gapMs = seenMs - previousMs;
        gaps += " " + std::to_string(gapMs);
        previousMs = seenMs;
        EXPECT_LT(gapMs, kLongestStageGapMs) << "stage " << want << " came late after the one before";
    }
    std::cout << "# stages seen after (ms):" << gaps << "\n";
}

TEST_F(FullGame, AClickAtTheLastStageReturnsToTheTitleScreen) {
    Click();
    EXPECT_EQ(Poll(kPlayWaitMs,
                   []() -> std::string {
                       std::string why;
                       const std::optional<Shot> shot = ReadShot(copy.window, {}, &why);
                       if (!shot) {
                           return why;
                       }
                       if (CountColours(*shot, {kYellow}) == 0) {
                           return "no yellow credit line";
                       }
                       return CheckBoxCoversRow(copy.window, 320);
                   }),
              "");
    KeepShot(copy.window, "title-again");
}

TEST_F(FullGame, EscapeEndsTheGameWithStatus0) {
    PressEscape(copy.window);
    EXPECT_EQ(ExpectExit(&copy, 0, "Escape"), "");
}

}  // namespace
