// Start-up order, asset loading and the frame loop, against the recording
// platform.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/game.h"
#include "game/state.h"
#include "tests/fake_platform.h"

namespace {

// Runs the game's start-up, its whole run and single frame passes against a recording platform,
// then compares the recorded calls and the global game state with what is expected. Each platform
// call lands in fake::log as text, so order is checked by comparing strings. The fake's settings
// and game are both shared between tests, so SetUp resets them first, and a test sets its fake
// values before it calls StartGame, RunGame or RunFramePass.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        game = GameState{};
    }
};

// Returns the log from its start up to and including the first entry equal to last. When last is
// absent the expectation fails and the whole log comes back, so a caller that skips this prefix is
// left with nothing to read.
std::vector<std::string> CallsUpTo(const std::string& last) {
    auto end = std::find(fake::log.begin(), fake::log.end(), last);
    EXPECT_NE(end, fake::log.end()) << last;
    return std::vector<std::string>(fake::log.begin(), end == fake::log.end() ? end : end + 1);
}

// Compares the complete log, so an extra, missing or moved call fails the test. The window
// settings have to come before PlatformInit and the loads after it.
TEST_F(ShellTest, StartUpConfiguresStartsAndLoadsInOrder) {
    ASSERT_TRUE(StartGame());
    EXPECT_EQ(fake::log, (std::vector<std::string>{
                             "SetWindowed(1)",
                             "SetScreenMode(640,480,16,60)",
                             "SetTextFace(HG教科書体,-1)",
                             "SetWindowTitle(ソルメト)",
                             "SetLogFileEnabled(0)",
                             "PlatformInit()",
                             "SetDrawTarget(-2)",
                             "SetDrawTarget(-2)",
                             "LoadImageFrames(DATA/bushi.bmp,3,1,3,556,360,0)",
                             "LoadImageFrames(DATA/hana.bmp,5,5,1,24,24,0)",
                             "LoadImageFrames(DATA/GAMEOVER.bmp,2,1,2,600,80,0)",
                             "LoadImageFile(DATA/sakura.bmp,0)",
                             "LoadImageFile(DATA/blur.bmp,0)",
                             "LoadImageFile(DATA/BG.bmp,0)",
                             "LoadSoundFile(DATA/tm2_hit000.wav,3,-1)",
                             "LoadSoundFile(DATA/tm2_put003.wav,3,-1)",
                             "LoadSoundFile(DATA/tm2_metalhit001.wav,3,-1)",
                             "LoadSoundFile(DATA/tm2_swing000.wav,3,-1)",
                         }));
}

TEST_F(ShellTest, StartUpStoresTheLoadersResultsAndTheStartingState) {
    // Dirty values go in first; otherwise the zero and false checks below would pass even if
    // StartGame reset nothing.
    game.currentPetal = 4;
    game.petals[2].active = true;
    game.petals[2].cut = true;
    ASSERT_TRUE(StartGame());
    // The fake hands out handles upwards from 100, one per frame, in load order: three bushi
    // frames take 100 to 102, five hana frames 103 to 107, two game over frames 108 and 109, and
    // the single images and sounds follow.
    EXPECT_EQ(game.bushiFrames[0], 100);
    EXPECT_EQ(game.bushiFrames[2], 102);
    EXPECT_EQ(game.hanaFrames[0], 103);
    EXPECT_EQ(game.hanaFrames[4], 107);
    EXPECT_EQ(game.gameOverFrames[1], 109);
    EXPECT_EQ(game.sakuraImage, 110);
    EXPECT_EQ(game.blurImage, 111);
    EXPECT_EQ(game.bgImage, 112);
    EXPECT_EQ(game.hitSound, 113);
    EXPECT_EQ(game.putSound, 114);
    EXPECT_EQ(game.metalHitSound, 115);
    EXPECT_EQ(game.swingSound, 116);
    EXPECT_EQ(game.phase, Title);
    EXPECT_FALSE(game.gameOver);
    EXPECT_EQ(game.currentPetal, 0);
    EXPECT_FALSE(game.petals[2].active);
    EXPECT_FALSE(game.petals[2].cut);
}

TEST_F(ShellTest, PlatformThatCannotStartEndsAtOnceWithMinusOne) {
    fake::platformInitResult = -1;
    EXPECT_EQ(RunGame(), -1);
    // PlatformInit being the last entry shows that no asset is loaded and PlatformEnd is not
    // called after a failed start.
    EXPECT_EQ(fake::log.back(), "PlatformInit()");
}

TEST_F(ShellTest, EachPassPumpsTestsEscapeClearsUpdatesDrawsAndPresents) {
    fake::passesBeforeClose = 2;
    EXPECT_EQ(RunGame(), 0);
    const auto setup = CallsUpTo("LoadSoundFile(DATA/tm2_swing000.wav,3,-1)");
    // Drops the start-up calls, leaving what the frame loop logged.
    const std::vector<std::string> loop(fake::log.begin() + setup.size(), fake::log.end());
    // Split into passes at each PumpMessages.
    std::vector<std::vector<std::string>> passes;
    for (const std::string& call : loop) {
        if (call == "PumpMessages()") {
            passes.emplace_back();
        }
        // The first call after loading must be PumpMessages; without this stop, back() would be
        // called on an empty vector.
        ASSERT_FALSE(passes.empty()) << call;
        passes.back().push_back(call);
    }
    // Two full passes, plus a third whose pump reports the close.
    ASSERT_EQ(passes.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const auto& pass = passes[static_cast<size_t>(i)];
        // Four opening calls, at least one text draw and the present make six, so the checks at
        // the two ends of a pass cannot overlap.
        ASSERT_GE(pass.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(pass.begin(), pass.begin() + 4),
                  (std::vector<std::string>{"PumpMessages()", "IsKeyDown(1)", "ClearScreen()",
                                            "GetMouseButtons()"}));
        EXPECT_EQ(pass.back(), "PresentFrame()");
        // The scene comes after the update and before the frame is shown.
        EXPECT_EQ(pass[pass.size() - 2].rfind("DrawTextAt", 0), 0u) << pass[pass.size() - 2];
    }
    // A close seen by the pump ends the loop before Escape is even tested.
    EXPECT_EQ(passes[2], (std::vector<std::string>{"PumpMessages()", "PlatformEnd()"}));
}

TEST_F(ShellTest, EscapeEndsTheLoopBeforeThatPassDrawsAnything) {
    // The close is set far off, so that only Escape can end the loop.
    fake::passesBeforeClose = 100;
    fake::escapeFromPump = 1;
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(std::count(fake::log.begin(), fake::log.end(), "ClearScreen()"), 0);
    EXPECT_EQ(fake::log.back(), "PlatformEnd()");

    // Without an emptied log, the first run's single pump would be counted too and the last check
    // would see 5 instead of 4.
    fake::Reset();
    fake::passesBeforeClose = 100;
    fake::escapeFromPump = 4;
    EXPECT_EQ(RunGame(), 0);
    // Escape is seen after the fourth pump, so three passes were presented and the fourth stops
    // before drawing.
    EXPECT_EQ(std::count(fake::log.begin(), fake::log.end(), "PresentFrame()"), 3);
    EXPECT_EQ(std::count(fake::log.begin(), fake::log.end(), "PumpMessages()"), 4);
}

TEST_F(ShellTest, OnlyKnownPhasesRunAnUpdate) {
    struct Case {
        int phase;
        bool updates;
    };
    // 3 and -1 lie just outside the known phases: such a pass must still clear and present, but
    // skip the update.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false},
                          Case{-1, false}}) {
        // Each case needs an empty log, since the mouse read is recognised by a count of exactly
        // one.
        fake::Reset();
        game = GameState{};
        game.phase = static_cast<GamePhase>(c.phase);
        RunFramePass();
        const bool readMouse =
            std::count(fake::log.begin(), fake::log.end(), "GetMouseButtons()") == 1;
        EXPECT_EQ(readMouse, c.updates) << "phase " << c.phase;
        EXPECT_EQ(fake::log.front(), "ClearScreen()");
        EXPECT_EQ(fake::log.back(), "PresentFrame()");
    }
}

}  // namespace
