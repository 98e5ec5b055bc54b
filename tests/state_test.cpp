// The press counter and the slot reset, driven frame by frame.
#include <gtest/gtest.h>

#include "game/state.h"
#include "tests/fake_platform.h"

namespace {

// The game state is one global shared by the cases, so it is put back to defaults before each; a
// counter left by one case would otherwise carry into the next.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        game = GameState{};
    }
};

// Feeds one mouse word per frame and collects the counter after each.
std::vector<int> CountersFor(const std::vector<int>& buttonsPerFrame) {
    // Nothing is reset here, so a second call goes on from the counter the first one left.
    std::vector<int> counters;
    for (int buttons : buttonsPerFrame) {
        fake::mouseButtons = buttons;
        TrackPress();
        counters.push_back(game.pressCounter);
    }
    return counters;
}

TEST_F(StateTest, ButtonHeldFromStartNeverCountsAsAClick) {
    // The zero-started counter stays 0 until the button is seen up once.
    EXPECT_EQ(CountersFor({1, 1, 1, 0, 1}), (std::vector<int>{0, 0, 0, 5, 4}));
}

TEST_F(StateTest, APressIsFreshForFourFramesThenRestsAtZero) {
    // An up frame sets 5 whatever came before, and each held frame takes one off down to 0, so a
    // single up frame is enough to make the next press fresh.
    EXPECT_EQ(CountersFor({0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0}),
              (std::vector<int>{5, 4, 3, 2, 1, 0, 0, 0, 5, 4, 5}));
}

TEST_F(StateTest, OnlyTheLeftButtonCountsButEveryBitIsKept) {
    struct Case {
        int buttons;
        int counterAfterUp;  // counter on a frame with these buttons after a frame with none
    };
    // Bit 0 decides: 2, 4 and 6 lack it and leave the counter at 5, while 1, 3 and 7 have it and
    // bring it to 4.
    for (const Case& c : {Case{2, 5}, Case{4, 5}, Case{6, 5}, Case{1, 4}, Case{3, 4}, Case{7, 4}}) {
        // Without this up frame, buttons 3 straight after buttons 1 would give 3, not 4.
        CountersFor({0});
        EXPECT_EQ(CountersFor({c.buttons}).back(), c.counterAfterUp) << "buttons " << c.buttons;
        EXPECT_EQ(game.mouseButtons, c.buttons);
    }
}

TEST_F(StateTest, TrackPressReadsTheButtonsExactlyOnce) {
    TrackPress();
    EXPECT_EQ(fake::log, (std::vector<std::string>{"GetMouseButtons()"}));
}

TEST_F(StateTest, ResetPetalsClearsOnlyTheFlightFlags) {
    for (int i = 0; i < kPetalSlotCount; ++i) {
        // Each slot gets its own x and alternating decoys, so values moved between slots would
        // show.
        game.petals[i] = PetalSlot{1.5f + i, 200.0f, 3.0f, -2.4f, 7, true, true, i % 2 == 0};
    }
    game.currentPetal = 3;
    game.difficulty = 2;
    game.phase = Play;
    game.gameOver = true;
    game.bannerSplit = 345.0f;
    game.resultsStage = 4;

    ResetPetals();

    EXPECT_EQ(game.currentPetal, 0);
    for (int i = 0; i < kPetalSlotCount; ++i) {
        const PetalSlot& slot = game.petals[i];
        EXPECT_FALSE(slot.cut);
        EXPECT_FALSE(slot.active);
        // Drift is zeroed along with the two flags; the slot's other fields must survive.
        EXPECT_EQ(slot.drift, 0.0f);
        EXPECT_EQ(slot.x, 1.5f + i);
        EXPECT_EQ(slot.y, 200.0f);
        EXPECT_EQ(slot.fallSpeed, 3.0f);
        EXPECT_EQ(slot.releaseWait, 7);
        EXPECT_EQ(slot.decoy, i % 2 == 0);
    }
    EXPECT_EQ(game.difficulty, 2);
    EXPECT_EQ(game.phase, Play);
    EXPECT_TRUE(game.gameOver);
    EXPECT_EQ(game.bannerSplit, 345.0f);
    EXPECT_EQ(game.resultsStage, 4);
    EXPECT_TRUE(fake::log.empty());
}

}  // namespace
