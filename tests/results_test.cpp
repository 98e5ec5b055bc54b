// The results screen's rules frame by frame: the reveal's timing and sounds,
// the skip and the return, and what the return clears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"
#include "tests/fake_platform.h"

namespace {

// Calls UpdateResults once per simulated frame on a hand-built game state and compares what comes
// out with tables of frame numbers. The fixture puts the global game on the results screen; each
// test then sets the clock, slots and button before it steps. Input goes in through the fake
// platform's variables, which must be set before the update that reads them, and sounds are read
// back from its record of starts. The last two tests cover the return to the title and a clock
// already past its final action.
constexpr int kPutSound = 12;
constexpr int kPutSoundFrames = 20;  // how long the stand-in put sound sounds
// Must stay above 241, the latest stage frame in the table, so that a return which should not
// happen has time to show.
constexpr int kFramesRun = 300;

struct Press {
    int firstFrame;
    int lastFrame;  // inclusive
};

// Frame f works on clock value clockOnEntry + f - 1. The first stage belongs to clock 60, so it
// comes on frame 60 when the clock enters at 1 and on frame 61 when it enters at 0.
struct Case {
    const char* name;
    int clockOnEntry;            // 0 on a run's first results screen, else 1
    int pressCounterAtFrame0;    // 4 when a press began in the frame the phase began
    // For example 0b10110 cuts slots 1, 2 and 4, which gives a cutCount of 3.
    unsigned cutMask;            // bit i: slot i was cut
    std::vector<Press> presses;  // held frames, counted from frame 1
    std::vector<int> stageFrames;  // first frame ending at stage 1, 2, 3, 4 (0: never)
    std::vector<int> soundFrames;  // frames that start the put sound
    int returnFrame;               // frame that goes back to the title (0: none)
    int cutCount;
};

class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        game = GameState{};
        game.putSound = kPutSound;
        game.phase = Results;
        game.difficulty = 2;
        game.currentPetal = 5;
        // The button counts as up before the first update, so a press on that frame is a new one.
        game.pressCounter = kButtonUpPressCounter;
    }
};

TEST_F(ResultsTest, RevealTimingSkipAndReturn) {
    const Case cases[] = {
        {"first screen of a run, no click", 0, 5, 0b00000, {},
         {61, 121, 181, 241}, {2, 61, 121, 181, 241}, 0, 0},
        {"later screen, no click", 1, 5, 0b11111, {},
         {60, 120, 180, 240}, {1, 60, 120, 180, 240}, 0, 5},
        {"a press skips on its second frame; a new press returns", 1, 5, 0b10110,
         {{30, 34}, {50, 52}}, {31, 31, 31, 31}, {1, 32}, 50, 3},
        {"a press seen on one frame only changes nothing", 1, 5, 0b00001,
         {{100, 100}}, {60, 120, 180, 240}, {1, 60, 120, 180, 240}, 0, 1},
        {"a press first seen at the last stage's action returns at once", 1, 5, 0b01000,
         {{240, 245}}, {60, 120, 180, 0}, {1, 60, 120, 180, 240}, 240, 1},
        {"a press first seen before the last stage does not return", 1, 5, 0b00000,
         {{239, 239}, {241, 241}}, {60, 120, 180, 240}, {1, 60, 120, 180, 240}, 241, 0},
        {"a skipping press still held at stage 4 never returns", 1, 5, 0b00000,
         {{30, 300}}, {31, 31, 31, 31}, {1, 32}, 0, 0},
        {"a press from frame 0 skips in frame 1; stage 4 finds the sound still sounding", 1, 4, 0b00000,
         {{1, 10}}, {1, 1, 1, 1}, {1}, 0, 0},
        {"on a run's first screen that skip's sound comes with stage 4", 0, 4, 0b00000,
         {{1, 10}}, {1, 1, 1, 1}, {2}, 0, 0},
    };
    for (const Case& c : cases) {
        // The framework runs SetUp once for the whole test, so each row repeats it to drop the
        // state and recorded sounds of the row before.
        SetUp();
        game.resultsClock = c.clockOnEntry;
        game.pressCounter = c.pressCounterAtFrame0;
        if (c.pressCounterAtFrame0 != kButtonUpPressCounter) {
            fake::mouseButtons = kLeftButtonBit;
        }
        for (int i = 0; i < kPetalSlotCount; ++i) {
            game.petals[i].cut = (c.cutMask >> i) & 1;
        }
        std::vector<int> stageFrames(4, 0);
        std::vector<int> soundFrames;
        int returnFrame = 0;
        // Far enough back that no sound counts as playing on frame 1: 1 + 1000 is not below 20.
        int lastStart = -1000;
        for (int frame = 1; frame <= kFramesRun && game.phase == Results; ++frame) {
            bool held = false;
            for (const Press& press : c.presses) {
                held = held || (frame >= press.firstFrame && frame <= press.lastFrame);
            }
            fake::mouseButtons = held ? kLeftButtonBit : 0;
            // A start on frame 1 reads as playing on frames 2 to 20 and as finished from frame 21.
            // That is why a skip on frame 31 is followed by a sound on frame 32, while a skip on
            // frame 1 gets none on frame 2.
            fake::soundPlayingResult = frame - lastStart < kPutSoundFrames ? 1 : 0;
            const size_t starts = fake::soundStarts.size();
            UpdateResults();
            if (fake::soundStarts.size() > starts) {
                soundFrames.push_back(frame);
                lastStart = frame;
                EXPECT_EQ(fake::soundStarts.back(), (fake::SoundStart{kPutSound, 1, 1}));
            }
            // Leaving here skips the stage bookkeeping, so a return on frame 240 leaves the fourth
            // stage's entry at 0.
            if (game.phase == Title) {
                returnFrame = frame;
                break;
            }
            EXPECT_EQ(game.cutCount, c.cutCount) << c.name;
            for (int stage = 1; stage <= 4; ++stage) {
                // A skip raises the stage from 0 to 4 within one update, so every stage reached
                // gets that same frame, as in {31, 31, 31, 31}. The test for 0 keeps the first
                // frame only.
                if (game.resultsStage >= stage && stageFrames[stage - 1] == 0) {
                    stageFrames[stage - 1] = frame;
                }
            }
        }
        EXPECT_EQ(stageFrames, c.stageFrames) << c.name;
        EXPECT_EQ(soundFrames, c.soundFrames) << c.name;
        EXPECT_EQ(returnFrame, c.returnFrame) << c.name;
        // Checked again because the loop leaves before its own check on the frame of the return,
        // which must keep the count.
        EXPECT_EQ(game.cutCount, c.cutCount) << c.name;
    }
}

TEST_F(ResultsTest, TheReturnClearsTheSlotsAndRestartsTheClock) {
    game.gameOver = false;
    // Well past 240, so the update has no timed action left and only the new press can change
    // anything.
    game.resultsClock = 500;
    game.resultsStage = 4;
    for (int i = 0; i < kPetalSlotCount; ++i) {
        PetalSlot& slot = game.petals[i];
        slot.x = 10.0f + i;
        slot.y = 244.0f + i;
        slot.fallSpeed = 3.0f;
        slot.drift = -2.8f;
        slot.releaseWait = i;
        // Four of the five slots are cut, the count expected after the return.
        slot.cut = i != 2;
        slot.active = true;  // not so in play; shows what the return clears
        slot.decoy = i == 4;
    }
    fake::mouseButtons = kLeftButtonBit;
    UpdateResults();
    EXPECT_EQ(game.phase, Title);
    EXPECT_EQ(game.resultsStage, 0);
    EXPECT_EQ(game.resultsClock, 1);
    EXPECT_EQ(game.currentPetal, 0);
    EXPECT_EQ(game.cutCount, 4) << "counted before the return and kept";
    EXPECT_EQ(game.difficulty, 2);
    EXPECT_FALSE(game.gameOver);
    for (int i = 0; i < kPetalSlotCount; ++i) {
        const PetalSlot& slot = game.petals[i];
        EXPECT_FALSE(slot.cut);
        EXPECT_FALSE(slot.active);
        EXPECT_EQ(slot.drift, 0.0f);
        // Position, speed, wait and decoy flag keep their values through the return; only cut,
        // active and drift are cleared.
        EXPECT_EQ(slot.x, 10.0f + i);
        EXPECT_EQ(slot.y, 244.0f + i);
        EXPECT_EQ(slot.fallSpeed, 3.0f);
        EXPECT_EQ(slot.releaseWait, i);
        EXPECT_EQ(slot.decoy, i == 4);
    }
    EXPECT_TRUE(fake::soundStarts.empty()) << "clock 500 does nothing";

    // The press still held on the title screen does not start a game.
    fake::pointerX = 50;
    fake::pointerY = 380;
    // The button set before the return is still down, and several frames are run so that a start
    // delayed by a frame or more would show too.
    for (int frame = 0; frame < 10; ++frame) {
        UpdateTitle();
        EXPECT_EQ(game.phase, Title);
    }
}

TEST_F(ResultsTest, TheClockRestsPastTheLastStage) {
    game.resultsClock = 241;
    // A clock that kept counting would end near 100241; the bound below allows it one more step at
    // most.
    for (int frame = 0; frame < 100000; ++frame) {
        UpdateResults();
    }
    EXPECT_LE(game.resultsClock, 241 + 1);
    // The stage was 0 on entry and stays there, so stages are set at their own clock values and
    // not by the clock merely being beyond them.
    EXPECT_EQ(game.resultsStage, 0) << "clock values past 240 do nothing";
    EXPECT_TRUE(fake::soundStarts.empty());
}

}  // namespace
