// A whole game of the real binary, played by the tests: over stand-in
// pictures they choose 易しい, click into play and swing now and then while
// the petals fall, wait for the results screen, watch its reveal grow to the
// master's words, and click back to the title screen. Each test is one of
// these steps, and the fixture brings the shared copy to where it begins.
//
// The looks at the window come when the machine lets them: a busy machine
// may show the reveal's stages between two looks, and a swing sent as the
// last petal retires skips the reveal. So the reveal is checked for the
// order of what was seen, never for seeing every stage, and every wait is
// counted from the last change seen, long enough to tell a game that stopped
// from one that is slow.
#include "tests/e2e/e2e.h"

#include <iostream>

namespace {

// For five real petals to fall: a game at 易しい lasts about a minute at
// 60 frames a second; this is a game that never ends, not a slow one.
constexpr int kGameWaitMs = 600000;
constexpr int kSwingEveryMs = 7000;  // between the player's swings in play
constexpr int kLookEveryMs = 250;    // between looks at the window in play
// For the reveal to move on from what was last seen; its stages come a
// second apart.
constexpr int kStageWaitMs = 20000;
// The lines that stages 1 to 4 add start at these rows: the label, the
// count, the master's heading, his words. A line's ink lies a little below
// its top, clear of the line above: rows top+14 to top+36 tell it is there.
constexpr int kStageRows[] = {170, 210, 260, 300};
constexpr int kInkFromPx = 14;
constexpr int kInkRowsPx = 22;
constexpr int kLastStage = 4;

// Where the shared copy stands in its game.
enum class Phase { kTitle, kPlay, kResults, kLastStage };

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

// Each test is one step of the game, taken from the phase it begins in: the
// fixture brings the copy there through the steps before it, from a fresh
// copy when the copy is past it. The steps run in their order, so the suite
// plays one game; once a step fails, the rest are skipped.
class FullGame : public SharedCopyTest<FullGame> {
public:
    static ::testing::AssertionResult StartCopy(Child* child) {
        phase = Phase::kTitle;
        return StartOverStandIns(child);
    }

protected:
    void TearDown() override {
        broken = broken || HasFailure();
        SharedCopyTest<FullGame>::TearDown();
    }
    void SetUp() override {
        if (broken) {
            GTEST_SKIP() << "an earlier step failed";
        }
        SharedCopyTest<FullGame>::SetUp();
    }
    static void SetUpTestSuite() {
        SharedCopyTest<FullGame>::SetUpTestSuite();
        broken = false;
    }

    static ::testing::AssertionResult Reach(Phase want) {
        if (phase > want) {
            if (const ::testing::AssertionResult started = RestartCopy(); !started) {
                return started;
            }
        }
        while (phase < want) {
            const Phase from = phase;
            const ::testing::AssertionResult taken = from == Phase::kTitle     ? BeginPlay()
                                                     : from == Phase::kPlay    ? PlayToTheResults()
                                                                               : WatchTheReveal();
            if (!taken) {
                return ::testing::AssertionFailure() << "on the way: " << taken.message();
            }
        }
        return ::testing::AssertionSuccess();
    }

    // 易しい chosen and a click: play, the sword at rest.
    static ::testing::AssertionResult BeginPlay() {
        const ::testing::AssertionResult playing = ClickIntoPlay(copy.window);
        if (playing) {
            phase = Phase::kPlay;
        }
        return playing;
    }

    // Plays with a swing every kSwingEveryMs until the results screen shows,
    // at whichever stage; notes which.
    static ::testing::AssertionResult PlayToTheResults() {
        const int64_t startedMs = ReadClockMs();
        int64_t lastSwingMs = startedMs;
        while (true) {
            std::string reason;
            const int stage = ReadResultsStage(copy.window, &reason);
            if (stage >= 0) {
                std::cout << "# results after " << (ReadClockMs() - startedMs) / 1000 << " s of play, first seen at stage "
                          << stage << "\n";
                KeepShot(copy.window, "results-stage" + std::to_string(stage));
                firstStage = stage;
                phase = Phase::kResults;
                return ::testing::AssertionSuccess();
            }
            const int64_t nowMs = ReadClockMs();
            if (nowMs - startedMs > kGameWaitMs) {
                KeepShot(copy.window, "no-results");
                return ::testing::AssertionFailure() << "no results screen after " << kGameWaitMs
                                                     << " ms: " << reason;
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

    // From the results' first sight, the stages as they come, until the last:
    // never fewer lines than at the look before, and never another screen.
    static ::testing::AssertionResult WatchTheReveal() {
        std::string seen = std::to_string(firstStage);
        int stage = firstStage;
        while (stage < kLastStage) {
            int now = -1;
            const ::testing::AssertionResult moved =
                PollUntil(kStageWaitMs, [&]() -> ::testing::AssertionResult {
                    std::string why;
                    now = ReadResultsStage(copy.window, &why);
                    if (now < 0) {
                        return ::testing::AssertionFailure() << why;
                    }
                    return now != stage ? ::testing::AssertionSuccess()
                                        : ::testing::AssertionFailure() << "stage " << stage << " shows";
                });
            if (now < 0) {
                return ::testing::AssertionFailure() << "after stage " << stage << " (stages seen: " << seen
                                                     << "): " << moved.message();
            }
            if (!moved) {
                return ::testing::AssertionFailure() << "the reveal stayed at stage " << stage << " for "
                                                     << kStageWaitMs << " ms (stages seen: " << seen << ")";
            }
            if (now < stage) {
                return ::testing::AssertionFailure() << "stage " << now << " showed after stage " << stage
                                                     << " (stages seen: " << seen << ")";
            }
            stage = now;
            seen += " " + std::to_string(stage);
            KeepShot(copy.window, "results-stage" + std::to_string(stage));
        }
        std::cout << "# stages seen in turn: " << seen << "\n";
        phase = Phase::kLastStage;
        return ::testing::AssertionSuccess();
    }

    static inline Phase phase = Phase::kTitle;
    static inline int firstStage = 0;  // the stage this copy's results were first seen at
    static inline bool broken = false;
};

TEST_F(FullGame, PointerOnEasyAndAClickBeginPlay) {
    ASSERT_TRUE(Reach(Phase::kTitle));
    EXPECT_TRUE(BeginPlay());
}

TEST_F(FullGame, WithASwingEvery7sTheGameReachesTheResults) {
    ASSERT_TRUE(Reach(Phase::kPlay));
    EXPECT_TRUE(PlayToTheResults());
}

TEST_F(FullGame, TheRevealGrowsInOrderToTheMastersWords) {
    ASSERT_TRUE(Reach(Phase::kResults));
    EXPECT_TRUE(WatchTheReveal());
}

TEST_F(FullGame, AClickAtTheLastStageReturnsToTheTitleScreen) {
    ASSERT_TRUE(Reach(Phase::kLastStage));
    Click();
    EXPECT_TRUE(PollUntil(kPlayWaitMs, []() -> ::testing::AssertionResult {
        const ::testing::AssertionResult title = CheckTitleShows(copy.window);
        return title ? CheckBoxCoversRow(copy.window, 320) : title;
    }));
    phase = Phase::kTitle;
    KeepShot(copy.window, "title-again");
}

TEST_F(FullGame, EscapeEndsTheGameWithStatus0) {
    SpendCopy();
    PressEscape(copy.window);
    EXPECT_TRUE(Holds(ExpectExit(&copy, 0, "Escape")));
}

}  // namespace
