// The title screen's rules frame by frame: choosing a difficulty by pointing,
// clearing it, and starting play on the first frame of a press.
#include <gtest/gtest.h>

#include "game/game.h"
#include "game/state.h"
#include "tests/fake_platform.h"

namespace {

// Plays the title screen one frame at a time: Frame sets the fake pointer and buttons, UpdateTitle
// reads them, and the tests look at the difficulty, phase and press counter left in the global
// game. SetUp starts from a counter of 5, the state in which a new press can start play. State
// carries over from frame to frame, so the order of the steps in a test is part of what it checks.
class TitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        game = GameState{};
        game.phase = Title;
        game.pressCounter = 5;
    }

    // One title frame with the pointer at (x, y) and these buttons.
    void Frame(int x, int y, int buttons = 0) {
        fake::pointerX = x;
        fake::pointerY = y;
        fake::mouseButtons = buttons;
        UpdateTitle();
    }
};

TEST_F(TitleTest, PointingChoosesClearsOrKeepsTheDifficulty) {
    // Lies outside the difficulties 0 to 3, so it can't be mistaken for a real result.
    constexpr int kKeep = -1;
    struct Case {
        int x, y;
        int after;  // difficulty after the frame, or kKeep for unchanged
    };
    // A row is chosen strictly inside its edges: y 321 to 359 is row one. Exactly on an edge, as
    // at y 360 or x 300, the choice stays, and beyond the outer edges it becomes 0. There is no
    // left edge, so a negative x still chooses.
    const Case cases[] = {
        {10, 321, 1},   {299, 359, 1},  {10, 361, 2},   {10, 399, 2},   {10, 401, 3},
        {10, 439, 3},   {10, 320, kKeep}, {10, 360, kKeep}, {10, 400, kKeep}, {10, 440, kKeep},
        {300, 320, kKeep}, {300, 380, kKeep}, {300, 440, kKeep},
        {301, 380, 0},  {639, 330, 0},  {5000, 330, 0},
        {300, 319, 0},  {300, 441, 0},  {10, 319, 0},   {10, 441, 0},
        {-1, 330, 1},   {-500, 380, 2}, {-2000000, 420, 3},  // left of the window
        {10, -5, 0},    {-10, -100, 0}, {10, 480, 0},  // above and below the window
    };
    for (const Case& c : cases) {
        // Each point is tried from all four values, since keeping a choice and setting it look
        // alike when the old value happens to match.
        for (int before = 0; before <= 3; ++before) {
            game.difficulty = before;
            Frame(c.x, c.y);
            const int expected = c.after == kKeep ? before : c.after;
            EXPECT_EQ(game.difficulty, expected) << "(" << c.x << "," << c.y << ") from " << before;
            EXPECT_EQ(game.phase, Title);
        }
    }
}

TEST_F(TitleTest, MovingDownFromRowOneKeepsItUntilRowTwoBegins) {
    Frame(50, 340);
    Frame(50, 360);
    EXPECT_EQ(game.difficulty, 1);
    Frame(50, 361);
    EXPECT_EQ(game.difficulty, 2);
}

TEST_F(TitleTest, StartNeedsTheFirstFrameOfAPressWithADifficultyChosen) {
    struct Step {
        int x, y, buttons;
        GamePhase phaseAfter;
    };
    struct Case {
        const char* name;
        int counterAtStart;
        std::vector<Step> steps;
    };
    // Pointing takes effect before the press is judged, so one frame can both choose a row and
    // start, or clear the choice and not start. A press that has already been held for a frame, or
    // that begins with a low counter, starts nothing until a released frame comes between.
    const Case cases[] = {
        {"a click on a row starts play in that frame", 5,
         {{50, 380, 0, Title}, {50, 380, 1, Play}}},
        {"pointing and pressing between two frames", 5, {{50, 500, 0, Title}, {50, 380, 1, Play}}},
        {"a press seen on one frame only", 5, {{50, 420, 1, Play}}},
        {"a press before anything is chosen does nothing", 5,
         {{400, 100, 1, Title}, {400, 100, 1, Title}}},
        {"a held press moved onto a row does not start", 5,
         {{400, 100, 1, Title}, {50, 340, 1, Title}, {50, 340, 1, Title}, {50, 340, 0, Title},
          {50, 340, 1, Play}}},
        {"the button held since start-up never starts", 0,
         {{50, 340, 1, Title}, {50, 340, 1, Title}, {50, 340, 0, Title}, {50, 340, 1, Play}}},
        {"a press still held from the results screen does not start", 2,
         {{50, 340, 1, Title}, {50, 340, 1, Title}}},
        {"a click on the line between rows keeps the earlier choice", 5,
         {{50, 370, 0, Title}, {50, 400, 1, Play}}},
        {"a click right of the rows clears the choice first", 5,
         {{50, 370, 0, Title}, {320, 370, 1, Title}}},
        {"the right button does not start", 5, {{50, 340, 2, Title}}},
    };
    for (const Case& c : cases) {
        // The framework runs SetUp once per test, not per case, so it is called again here. The
        // counter is set after it, because SetUp puts it back to 5.
        SetUp();
        game.pressCounter = c.counterAtStart;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // Once play has begun no more title frames are run, so a case that starts too early
            // keeps Play and fails at the steps expecting Title.
            if (game.phase == Title) {
                Frame(s.x, s.y, s.buttons);
            }
            EXPECT_EQ(game.phase, s.phaseAfter) << c.name << ", frame " << i;
        }
    }
}

TEST_F(TitleTest, StartingChangesNothingButThePhase) {
    game.currentPetal = 0;
    game.difficulty = 0;
    Frame(50, 380);
    // Copied after the pointing frame, so the comparison covers the pressed frame alone.
    GameState before = game;
    Frame(50, 380, 1);
    EXPECT_EQ(game.phase, Play);
    EXPECT_EQ(game.difficulty, 2);
    EXPECT_EQ(game.pressCounter, 4);
    EXPECT_EQ(game.currentPetal, before.currentPetal);
    EXPECT_EQ(game.gameOver, before.gameOver);
    // The press counter first, then one pointer read.
    EXPECT_EQ(std::vector<std::string>(fake::log.end() - 2, fake::log.end()),
              (std::vector<std::string>{"GetMouseButtons()", "GetMousePosition()"}));
}

}  // namespace
