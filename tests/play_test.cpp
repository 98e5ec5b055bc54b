// The play screen's rules frame by frame: a petal's fall, sway and cut, the
// release of each slot's petal, and the game-over banner from its first fall
// frame to the restart. Float values are compared by their shortest decimal
// form, so single-precision rounding shows digit for digit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"
#include "tests/fake_platform.h"

namespace {

// The three sounds get different numbers so that CountStarts can tell them apart in the record the
// fake platform keeps. They are non-negative because -1 stands for a sound that failed to load.
constexpr int kHitSound = 11;
constexpr int kPutSound = 12;
constexpr int kMetalHitSound = 13;

// The fewest significant digits that read back as the same float.
std::string Shortest(float value) {
    // Tries one digit, then two, up to eight, and stops at the first text that strtof reads back
    // as the same float. 0.1f is done after one digit, while 2.8000002f needs eight, because seven
    // give 2.8, a different float. Nine digits are enough to identify a finite float, so the
    // fallback after the loop needs no check.
    char text[32];
    for (int digits = 1; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Counts over the record since the last fake::Reset or the last clear of soundStarts, so a test
// that wants the starts of one stretch must clear the list first. Each comparison adds 0 or 1.
int CountStarts(int sound) {
    int count = 0;
    for (const fake::SoundStart& start : fake::soundStarts) {
        count += start.sound == sound;
    }
    return count;
}

// The state under test is the global `game`, which outlives each test, so SetUp has to rebuild
// both it and the fake platform. Tests that loop over cases call SetUp again themselves to start
// each case from the same state; without that, a retired petal or a half-used press would leak
// into the next case.
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        game = GameState{};
        game.hitSound = kHitSound;
        game.putSound = kPutSound;
        game.metalHitSound = kMetalHitSound;
        game.phase = Play;
        game.difficulty = 2;
        // Starts as if the button had been up, so that the first frame with the button held counts
        // as the start of a new press.
        game.pressCounter = kButtonUpPressCounter;
    }

    // One play frame with these buttons held.
    void Frame(int buttons = 0) {
        // The buttons must be in place before UpdatePlay runs, because this same frame is the one
        // that is to see them.
        fake::mouseButtons = buttons;
        UpdatePlay();
    }

    // Puts a just-released petal into the slot in play.
    void Release(float fallSpeed, bool decoy = false, float x = 0.0f) {
        // Sets only what a release decides and leaves drift, cut and releaseWait as they were, so
        // a test may set those before or after the call. The petal starts at y = -8, and its first
        // step takes it to -8 plus the speed.
        PetalSlot& slot = game.petals[game.currentPetal];
        slot.x = x;
        slot.y = -8.0f;
        slot.fallSpeed = fallSpeed;
        slot.active = true;
        slot.decoy = decoy;
    }
};

// For every speed: the calls whose new y lies in the band, and the call
// that retires the petal, counted from its release.
struct FallTiming {
    // After n calls a petal is at y = -8 + n * speed. The band is 100 < y < 130, and the petal
    // retires on the first call that takes y above 240.
    int speed;
    int bandFirst;
    int bandLast;
    int retireCall;
};
// At speed 7, call 16 gives y = 104 and call 19 gives 125, while calls 15 and 20 give 97 and 132,
// both outside the band. Call 35 gives 237 and call 36 gives 244, so the petal retires on call 36.
// A change to the band, the start height or the bottom limit means working these rows out again.
constexpr FallTiming kFallTimings[] = {
    {1, 109, 137, 249}, {2, 55, 68, 125}, {3, 37, 45, 83}, {4, 28, 34, 63}, {5, 22, 27, 50},
    {6, 19, 22, 42},    {7, 16, 19, 36},  {8, 14, 17, 32}, {9, 13, 15, 28},
};

TEST_F(PlayTest, FallTimingForEverySpeed) {
    for (const FallTiming& timing : kFallTimings) {
        SetUp();
        // StepPetal is called directly here, not through UpdatePlay, so the counter stays at this
        // value and the band alone decides which calls cut.
        game.pressCounter = kFreshPressFirst;  // every call sees a fresh press
        Release(static_cast<float>(timing.speed));
        PetalSlot slot = game.petals[0];
        std::vector<int> cutCalls;
        int retiredOn = 0;
        // The longest flight takes 249 calls, so a petal that failed to retire would stop at 300
        // with retiredOn still 0 and fail the comparison below instead of looping forever.
        for (int call = 1; call <= 300 && retiredOn == 0; ++call) {
            // A cut flag stays set once it is made, so it is cleared before each call to learn
            // what that call decided by itself.
            slot.cut = false;
            slot = StepPetal(slot);
            // Exact comparison works because these are small whole numbers, which a float holds
            // without rounding.
            EXPECT_EQ(slot.y, -8.0f + static_cast<float>(call * timing.speed));
            if (slot.cut) {
                cutCalls.push_back(call);
            }
            if (!slot.active) {
                retiredOn = call;
            }
        }
        // This must be an ASSERT: front() and back() below are undefined on an empty vector.
        ASSERT_FALSE(cutCalls.empty()) << "speed " << timing.speed;
        EXPECT_EQ(cutCalls.front(), timing.bandFirst) << "speed " << timing.speed;
        EXPECT_EQ(cutCalls.back(), timing.bandLast) << "speed " << timing.speed;
        // The calls were recorded in rising order, so the right first call, last call and count
        // together show that the band has no gaps. At speed 9 that is calls 13, 14 and 15, a count
        // of 3.
        EXPECT_EQ(cutCalls.size(), static_cast<size_t>(timing.bandLast - timing.bandFirst + 1));
        EXPECT_EQ(retiredOn, timing.retireCall) << "speed " << timing.speed;
        // StepPetal itself moves play on to the next slot when a real petal retires. SetUp put the
        // slot back to 0 for this speed, so 1 means it moved exactly once.
        EXPECT_EQ(game.currentPetal, 1);
        EXPECT_EQ(game.phase, Play);
        EXPECT_FALSE(game.gameOver);
    }
}

TEST_F(PlayTest, BandAndBottomBoundsAreExclusive) {
    struct Case {
        int speed;
        int call;
        float y;
        bool cut;
        bool active;
    };
    // Each pair stands on either side of a limit, with speeds chosen to land on it exactly: 12
    // calls at speed 9 give -8 + 108 = 100, 23 calls at speed 6 give 130, and 31 calls at speed 8
    // give 240. At 100 and 130 there is no cut, and at 240 the petal is still active.
    const Case cases[] = {
        {9, 12, 100.0f, false, true},  {9, 13, 109.0f, true, true},
        {6, 22, 124.0f, true, true},   {6, 23, 130.0f, false, true},
        {8, 31, 240.0f, false, true},  {8, 32, 248.0f, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        game.pressCounter = kFreshPressFirst;
        Release(static_cast<float>(c.speed));
        PetalSlot slot = game.petals[0];
        for (int call = 1; call <= c.call; ++call) {
            // Without this reset the case at y = 130 would still show the cut made one call
            // earlier at 124.
            slot.cut = false;
            slot = StepPetal(slot);
        }
        EXPECT_EQ(slot.y, c.y);
        EXPECT_EQ(slot.cut, c.cut) << "speed " << c.speed << " call " << c.call;
        EXPECT_EQ(slot.active, c.active) << "speed " << c.speed << " call " << c.call;
    }
}

TEST_F(PlayTest, DriftClimbsToJustAboveFourAndFallsToExactlyMinusFour) {
    // Each the float nearest to these digits; 2.4000001f is 2.4f, but 2.8000002f
    // is not 2.8f.
    const float climb[] = {0.4f,       0.8f,       1.2f,       1.6f,       2.0f,
                           2.4000001f, 2.8000002f, 3.2000003f, 3.6000004f, 4.0000005f};
    // With a fall speed of zero the petal stays at y = 0, above the band and far from the bottom,
    // so it can be stepped as often as needed with nothing but its sway changing.
    PetalSlot slot{};
    slot.active = true;
    for (const float expected : climb) {
        // x is put back before each step because the drift moves it, and the side of the sway line
        // at x = 100 that it starts from decides which way the drift goes.
        slot.x = 0.0f;
        slot = StepPetal(slot);
        EXPECT_EQ(slot.drift, expected) << Shortest(slot.drift);
        EXPECT_EQ(slot.x, slot.drift) << "x moves by the drift just updated";
    }
    // This is the float next above 4. Ten single-precision additions of 0.4 round to it instead of
    // to 4, and the climb stops there because the value is no longer below 4.
    const float top = 4.0f + std::ldexp(1.0f, -21);
    EXPECT_EQ(slot.drift, top);
    slot.x = 99.99999f;
    slot = StepPetal(slot);
    EXPECT_EQ(slot.drift, top) << "not below 4, so no further step";

    // Twenty steps of 0.4 lead from just above 4 down to -4. The rounding differs from that of the
    // climb, so this end is met exactly, and the check inside the loop shows that it is not
    // reached before the twentieth step.
    for (int step = 1; step <= 20; ++step) {
        slot.x = 100.0f;  // the sway line itself pushes left
        slot = StepPetal(slot);
        if (step < 20) {
            EXPECT_GT(slot.drift, -4.0f) << "step " << step;
        }
    }
    EXPECT_EQ(slot.drift, -4.0f);
    slot.x = 500.0f;
    slot = StepPetal(slot);
    EXPECT_EQ(slot.drift, -4.0f) << "not above -4, so no further step";
}

// Every flight there can be: any release x, any speed, starting from any drift
// a slot can be left with, until no new starting drift turns up.
TEST_F(PlayTest, DriftTakesFortyTwoValuesAndNeverZero) {
    // `seen` holds each drift found after a step, `starts` the drifts a flight has begun or will
    // begin from, and `pending` those of them not yet flown. A retired slot keeps its drift for
    // the next release, so each final drift becomes a new starting point.
    std::set<float> seen;
    std::set<float> starts = {0.0f};
    std::vector<float> pending = {0.0f};
    while (!pending.empty()) {
        const float drift = pending.back();
        pending.pop_back();
        // These are the release ranges of the three difficulties together: x from 0 to 50, and
        // speeds from 1 (the slowest on difficulty 1) to 9 (the fastest on difficulty 3).
        for (int x = 0; x <= 50; ++x) {
            for (int speed = 1; speed <= 9; ++speed) {
                PetalSlot slot{};
                slot.x = static_cast<float>(x);
                slot.y = -8.0f;
                slot.fallSpeed = static_cast<float>(speed);
                slot.drift = drift;
                slot.active = true;
                while (slot.active) {
                    slot = StepPetal(slot);
                    seen.insert(slot.drift);
                }
                // insert reports true only for a drift not met before, so each one is queued once
                // and the outer loop ends when flights stop producing new ones.
                if (starts.insert(slot.drift).second) {
                    pending.push_back(slot.drift);
                }
            }
        }
    }
    EXPECT_EQ(seen.size(), 42u);
    // Rounding leaves a tiny remainder where the drift passes zero, so an exact 0.0f is found only
    // in a slot that has not been stepped since it was cleared.
    EXPECT_EQ(seen.count(0.0f), 0u);
    EXPECT_EQ(*seen.begin(), -4.0f);
    EXPECT_EQ(*seen.rbegin(), 4.0f + std::ldexp(1.0f, -21));
    for (float drift : seen) {
        const double steps = std::round(drift / 0.4);
        EXPECT_NEAR(drift, steps * 0.4, 1e-6) << Shortest(drift);
        // The two remainders are 2^-24, about 0.00000006, and five times that, about 0.0000003.
        // Both are positive, which matters to code that picks a direction from the sign of the
        // drift.
        if (std::fabs(drift) < 1e-6f) {
            EXPECT_TRUE(drift == std::ldexp(1.0f, -24) || drift == 5 * std::ldexp(1.0f, -24))
                << Shortest(drift);
        }
    }
}

// A press held from frame `start` on, against one petal released at frame 0:
// it cuts when its first four frames meet the band.
TEST_F(PlayTest, OnlyTheFirstFourFramesOfAPressCut) {
    for (const FallTiming& timing : kFallTimings) {
        int cuttingStarts = 0;
        for (int start = 1; start <= timing.retireCall; ++start) {
            SetUp();
            Release(static_cast<float>(timing.speed));
            bool cut = false;
            for (int frame = 1; frame <= timing.retireCall; ++frame) {
                Frame(frame >= start ? kLeftButtonBit : 0);
                cut = cut || game.petals[0].cut;
            }
            // The press is fresh on frames start to start + 3, so it can begin up to three frames
            // before the band. At speed 9 the band is frames 13 to 15, and presses from frames 10
            // to 15 cut: 3 + 3 = 6 starts, the count checked after the loop.
            const bool expected = start >= timing.bandFirst - 3 && start <= timing.bandLast;
            EXPECT_EQ(cut, expected) << "speed " << timing.speed << " press from " << start;
            cuttingStarts += cut;
        }
        EXPECT_EQ(cuttingStarts, timing.bandLast - timing.bandFirst + 1 + 3);
    }
}

TEST_F(PlayTest, APetalCutOnSeveralFramesStaysCutAndRestartsTheHitSoundOnlyOnceStopped) {
    Release(1.0f);
    // Runs frames 1 to 109 with the button up. The petal is then at y = 101, already inside the
    // band, so the four fresh frames that follow see it at 102 to 105.
    for (int frame = 1; frame < 110; ++frame) {
        Frame();
    }
    // The press is fresh on frames 110 to 113, all in the band; the sound is
    // heard to stop on 112 only.
    const int playing[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        fake::soundPlayingResult = playing[i];
        Frame(kLeftButtonBit);
        EXPECT_TRUE(game.petals[0].cut);
    }
    EXPECT_EQ(CountStarts(kHitSound), 2);
    // From here the hit sound reports that it has stopped, so one more hit would start it a third
    // time. The count staying at 2 shows that holding the button on makes no further hits.
    fake::soundPlayingResult = 0;
    int frame = 114;
    for (; game.petals[0].active; ++frame) {
        Frame(frame < 120 ? kLeftButtonBit : 0);
        EXPECT_TRUE(game.petals[0].cut);
    }
    // The loop adds one after the frame that retires the petal, hence the subtraction.
    EXPECT_EQ(frame - 1, 249) << "a cut petal keeps falling and retires as usual";
    EXPECT_EQ(game.currentPetal, 1);
    EXPECT_EQ(CountStarts(kHitSound), 2);
    for (const fake::SoundStart& start : fake::soundStarts) {
        EXPECT_EQ(start, (fake::SoundStart{kHitSound, 1, 1}));
    }
}

TEST_F(PlayTest, AHitSoundThatFailedToLoadIsNeverStarted) {
    // The fake reports -1 rather than 0 for the missing sound. The press is fresh on frames 12 to
    // 15, which covers the whole band for speed 9, so the petal is cut and the missing sound is
    // the only reason for the silence.
    fake::soundPlayingResult = -1;
    game.hitSound = -1;
    Release(9.0f);
    for (int frame = 1; frame <= 28; ++frame) {
        Frame(frame >= 12 ? kLeftButtonBit : 0);
    }
    EXPECT_TRUE(game.petals[0].cut);
    EXPECT_TRUE(fake::soundStarts.empty());
}

// A release from the slot in play: its wait, then position, speed and decoy
// flag, drawn in that order from the answers given.
TEST_F(PlayTest, ReleasesDrawWaitPositionSpeedAndDecoyInOrder) {
    struct Case {
        int difficulty;
        std::vector<int> answers;  // wait, x, speed, decoy
        int waitFrames;
        float x;
        float fallSpeed;
        bool decoy;
    };
    // The wait is 60 plus the first answer, x is the second, the speed is the difficulty plus the
    // third, and a fourth answer of 0 makes a decoy. In the last row that gives 60 + 17 = 77
    // frames, x = 23, speed 3 + 1 = 4 and a real petal.
    const Case cases[] = {
        {1, {0, 0, 0, 0}, 60, 0.0f, 1.0f, true},    {1, {640, 50, 2, 5}, 700, 50.0f, 3.0f, false},
        {2, {0, 0, 0, 0}, 60, 0.0f, 2.0f, true},    {2, {640, 50, 4, 4}, 700, 50.0f, 6.0f, false},
        {3, {0, 0, 0, 0}, 60, 0.0f, 3.0f, true},    {3, {640, 50, 6, 3}, 700, 50.0f, 9.0f, false},
        {3, {17, 23, 1, 1}, 77, 23.0f, 4.0f, false},
    };
    for (const Case& c : cases) {
        SetUp();
        game.difficulty = c.difficulty;
        // Leftovers of an earlier flight: the release must replace y but keep the drift.
        game.petals[0].drift = 0.8f;
        game.petals[0].y = 77.0f;
        fake::randomResults.assign(c.answers.begin(), c.answers.end());

        Frame();  // the first frame of play draws the wait
        EXPECT_EQ(fake::randomLimits, std::vector<int>{640});
        EXPECT_EQ(game.petals[0].releaseWait, c.waitFrames);
        // The frame that draws the wait does not count towards it. With a wait of 60, the next 59
        // frames leave the slot empty and the 60th releases the petal.
        for (int frame = 1; frame < c.waitFrames; ++frame) {
            Frame();
            ASSERT_FALSE(game.petals[0].active) << "released early, frame " << frame;
        }
        EXPECT_EQ(fake::randomLimits.size(), 1u);
        Frame();
        const PetalSlot& slot = game.petals[0];
        ASSERT_TRUE(slot.active) << "difficulty " << c.difficulty;
        // The limits are inclusive, which is why 2 * difficulty gives 2 * difficulty + 1 speeds
        // and 6 - difficulty gives a decoy once in 7 - difficulty draws.
        EXPECT_EQ(fake::randomLimits,
                  (std::vector<int>{640, 50, 2 * c.difficulty, 6 - c.difficulty}));
        EXPECT_EQ(slot.releaseWait, 0);
        EXPECT_EQ(slot.x, c.x);
        EXPECT_EQ(slot.y, -8.0f) << "a released petal first moves on the next frame";
        EXPECT_EQ(slot.fallSpeed, c.fallSpeed);
        EXPECT_EQ(slot.decoy, c.decoy);
        EXPECT_EQ(slot.drift, 0.8f) << "a release keeps the slot's drift";
        EXPECT_FALSE(slot.cut);
    }
}

// Many releases from a seeded generator: every draw in its range, every value
// reached, and decoys about as often as the difficulty says.
TEST_F(PlayTest, SeededReleasesCoverTheirRanges) {
    for (int difficulty = 1; difficulty <= 3; ++difficulty) {
        SetUp();
        fake::SeedRandomAnswers(20261215u + difficulty);
        game.difficulty = difficulty;
        constexpr int kReleases = 6000;
        std::set<float> xs;
        std::set<float> speeds;
        int decoys = 0;
        for (int i = 0; i < kReleases; ++i) {
            // Empties the slot with one frame left to wait, so each pass costs a single frame and
            // the petal just released is dropped before it moves.
            game.petals[0].active = false;
            game.petals[0].releaseWait = 1;  // released on this frame
            Frame();
            ASSERT_TRUE(game.petals[0].active);
            xs.insert(game.petals[0].x);
            speeds.insert(game.petals[0].fallSpeed);
            decoys += game.petals[0].decoy;
        }
        EXPECT_EQ(xs.size(), 51u);
        EXPECT_EQ(*xs.begin(), 0.0f);
        EXPECT_EQ(*xs.rbegin(), 50.0f);
        EXPECT_EQ(speeds.size(), static_cast<size_t>(2 * difficulty + 1));
        EXPECT_EQ(*speeds.begin(), static_cast<float>(difficulty));
        EXPECT_EQ(*speeds.rbegin(), static_cast<float>(3 * difficulty));
        const double share = static_cast<double>(decoys) / kReleases;
        // The expected shares are 1/6, 1/5 and 1/4 for difficulties 1 to 3. With 6000 releases the
        // spread by chance is below 0.006, so 0.02 leaves room without letting two difficulties be
        // confused.
        EXPECT_NEAR(share, 1.0 / (7 - difficulty), 0.02) << "difficulty " << difficulty;

        SetUp();
        fake::SeedRandomAnswers(7u);
        game.difficulty = difficulty;
        std::set<int> waits;
        for (int i = 0; i < 20000; ++i) {
            // An empty slot with no wait left draws a new one, so clearing it here forces a draw
            // on each frame. About 31 draws fall on each of the 641 values from 60 to 700.
            game.petals[0].releaseWait = 0;
            Frame();
            waits.insert(game.petals[0].releaseWait);
        }
        EXPECT_EQ(waits.size(), 641u);
        EXPECT_EQ(*waits.begin(), 60);
        EXPECT_EQ(*waits.rbegin(), 700);
    }
}

TEST_F(PlayTest, TheFrameAPetalRetiresDrawsTheNextWait) {
    // A real petal: the next slot's wait.
    Release(2.0f);
    // One step of 2 takes the petal to 241, past the bottom, so this single frame both retires it
    // and draws the wait for the slot that follows.
    game.petals[0].y = 239.0f;
    fake::randomResults = {5};
    Frame();
    EXPECT_FALSE(game.petals[0].active);
    EXPECT_EQ(game.currentPetal, 1);
    EXPECT_EQ(fake::randomLimits, std::vector<int>{640});
    EXPECT_EQ(game.petals[1].releaseWait, 65);
    EXPECT_EQ(game.petals[0].releaseWait, 0);

    // A decoy that passes: the same slot again, keeping its drift.
    SetUp();
    Release(3.0f, true, 40.0f);
    game.petals[0].y = 238.0f;
    // Right of the sway line, so the last step pushes the drift left, from -1.2 to -1.6. The next
    // release, at x = 12, starts on the other side and turns it back.
    game.petals[0].x = 110.0f;
    game.petals[0].drift = -1.2f;
    // The first answer is used by the retiring frame itself and the other three by the release 60
    // frames later.
    fake::randomResults = {0, 12, 1, 3};
    Frame();
    EXPECT_FALSE(game.petals[0].active);
    EXPECT_EQ(game.currentPetal, 0);
    EXPECT_EQ(game.phase, Play);
    EXPECT_EQ(game.petals[0].releaseWait, 60);
    const float leftDrift = game.petals[0].drift;
    EXPECT_EQ(leftDrift, -1.2f - 0.4f) << "stepped left on its last frame";
    for (int frame = 0; frame < 60; ++frame) {
        Frame();
    }
    ASSERT_TRUE(game.petals[0].active);
    EXPECT_EQ(game.petals[0].x, 12.0f);
    EXPECT_FALSE(game.petals[0].decoy);
    EXPECT_EQ(game.petals[0].drift, leftDrift);
    Frame();
    EXPECT_EQ(game.petals[0].drift, leftDrift + 0.4f) << "the new flight starts from the old drift";
}

TEST_F(PlayTest, TheFifthRealPetalEndsPlayWithoutADraw) {
    game.currentPetal = 4;
    for (int i = 0; i < 4; ++i) {
        game.petals[i].cut = i % 2 == 0;
    }
    Release(9.0f);
    // One step of 9 reaches 244. Slot 4 is the last, so currentPetal becomes 5, which is one past
    // the end of the slots: code that runs in the results phase must not use it as an index
    // unchecked.
    game.petals[4].y = 235.0f;
    Frame();
    EXPECT_FALSE(game.petals[4].active);
    EXPECT_EQ(game.currentPetal, 5);
    EXPECT_EQ(game.phase, Results);
    EXPECT_TRUE(fake::randomLimits.empty());
    EXPECT_TRUE(game.petals[0].cut);
    EXPECT_FALSE(game.petals[1].cut);
}

TEST_F(PlayTest, AnUncutDecoyLeavingDoesNotCount) {
    game.currentPetal = 4;
    Release(9.0f, true);
    game.petals[4].y = 235.0f;
    Frame();
    EXPECT_FALSE(game.petals[4].active);
    EXPECT_EQ(game.currentPetal, 4);
    EXPECT_EQ(game.phase, Play);
}

TEST_F(PlayTest, ACutDecoyFreezesThePetalsUntilTheRestart) {
    game.currentPetal = 2;
    game.petals[0].cut = true;
    Release(5.0f, true, 30.0f);
    game.petals[2].y = 107.0f;  // the next step reaches 112, in the band
    game.petals[2].drift = 2.0f;
    Frame(kLeftButtonBit);
    const PetalSlot frozen = game.petals[2];
    EXPECT_TRUE(game.gameOver);
    EXPECT_TRUE(frozen.cut);
    EXPECT_TRUE(frozen.active) << "a cut decoy is not retired";
    EXPECT_EQ(frozen.y, 112.0f);
    EXPECT_TRUE(fake::randomLimits.empty()) << "the release step found the decoy active";
    EXPECT_EQ(CountStarts(kHitSound), 1);

    // The banner takes one frame to start and 154 to fall, so it is at rest well before the click
    // at 200. The limit of 1000 ends the loop if the restart does not come, and the check after it
    // then fails.
    int frame = 0;
    for (; game.gameOver && frame < 1000; ++frame) {
        // Click once the banner rests.
        Frame(frame == 200 || frame == 201 ? kLeftButtonBit : 0);
        // The restart happens inside Frame, and it clears the slots, so the frozen values are
        // compared only while the game is still over.
        if (game.gameOver) {
            EXPECT_EQ(game.petals[2].y, frozen.y);
            EXPECT_EQ(game.petals[2].x, frozen.x);
            EXPECT_EQ(game.petals[2].drift, frozen.drift);
            EXPECT_TRUE(game.petals[2].active);
            EXPECT_EQ(game.currentPetal, 2);
        }
    }
    EXPECT_TRUE(fake::randomLimits.empty()) << "no wait is drawn during the banner";
    EXPECT_FALSE(game.gameOver);
    EXPECT_EQ(game.currentPetal, 0);
    EXPECT_EQ(game.difficulty, 2);
    EXPECT_EQ(game.phase, Play);
    for (const PetalSlot& slot : game.petals) {
        EXPECT_FALSE(slot.active);
        EXPECT_FALSE(slot.cut);
        EXPECT_EQ(slot.drift, 0.0f);
    }
    EXPECT_EQ(game.petals[2].y, frozen.y) << "a restart leaves position and speed alone";
}

TEST_F(PlayTest, TheBannerBouncesSixTimesAndComesToRest) {
    struct Bounce {
        int fallFrame;
        const char* drop;
        const char* speedBefore;
        const char* speedAfter;
    };
    // Each bounce turns the speed round and keeps two thirds of it, as in 7.8 to -5.2 on frame 39.
    // The digits also pin the order of the float operations, so even a rearrangement that is equal
    // on paper can change them.
    const Bounce expected[] = {
        {39, "155.99997", "7.799997", "-5.199998"},
        {89, "151.00006", "4.8000016", "-3.200001"},
        {120, "151.00006", "2.9999998", "-1.9999999"},
        {139, "151.00006", "1.8000004", "-1.2000003"},
        {149, "150.00006", "0.7999997", "-0.5333331"},
        {154, "150.33339", "0.46666688", "-0.31111124"},
    };
    game.gameOver = true;
    game.bannerSplit = 345.0f;  // left over from an earlier banner
    game.bannerDrop = 150.33339f;
    Frame();
    EXPECT_EQ(game.bannerCountdown, 155);
    EXPECT_EQ(game.bannerDrop, 0.0f);
    EXPECT_EQ(game.bannerSpeed, 0.0f);
    EXPECT_EQ(game.bannerSplit, 0.0f);
    EXPECT_FALSE(game.bannerSplitting);
    EXPECT_TRUE(fake::soundStarts.empty());

    std::vector<Bounce> bounces;
    std::vector<std::string> texts;  // keeps the strings the bounces point at
    // The bounces keep pointers into these strings, and a short string may hold its characters
    // inside itself, so the vector must not move them by growing. Three texts for each of ten
    // bounces leaves room beyond the six expected.
    texts.reserve(3 * 10);
    std::vector<int> lowestFrames;
    float previousDrop = 0.0f;
    // Drop grows downwards, so a shrinking drop is a banner on its way up. Equal drops match
    // neither branch below, which leaves lowestFrame at the first of two equal frames; six bounces
    // have five such turning points between them.
    bool rising = false;
    int lowestFrame = 0;
    for (int fallFrame = 1; fallFrame <= 154; ++fallFrame) {
        // The bounce overwrites the speed within the frame, so the speed it met is worked out
        // beforehand by adding the frame's 0.2 of gravity in single precision.
        const float speedBefore = game.bannerSpeed + 0.2f;
        const size_t startsBefore = fake::soundStarts.size();
        fake::soundPlayingResult = 1;  // bounces start the sound regardless
        Frame();
        EXPECT_EQ(game.bannerCountdown, 155 - fallFrame);
        if (fake::soundStarts.size() > startsBefore) {
            texts.push_back(Shortest(game.bannerDrop));
            texts.push_back(Shortest(speedBefore));
            texts.push_back(Shortest(game.bannerSpeed));
            const size_t n = texts.size();
            bounces.push_back({fallFrame, texts[n - 3].c_str(), texts[n - 2].c_str(),
                               texts[n - 1].c_str()});
            EXPECT_EQ(fake::soundStarts.back(), (fake::SoundStart{kPutSound, 1, 1}));
        }
        // The first frame of each low point, which may last two frames when
        // the speed is too small to move the drop.
        if (game.bannerDrop < previousDrop) {
            rising = true;
            lowestFrame = fallFrame;
        } else if (game.bannerDrop > previousDrop && rising) {
            lowestFrames.push_back(lowestFrame);
            rising = false;
        }
        previousDrop = game.bannerDrop;
    }
    ASSERT_EQ(bounces.size(), std::size(expected));
    for (size_t i = 0; i < bounces.size(); ++i) {
        EXPECT_EQ(bounces[i].fallFrame, expected[i].fallFrame) << "bounce " << i + 1;
        EXPECT_STREQ(bounces[i].drop, expected[i].drop) << "bounce " << i + 1;
        EXPECT_STREQ(bounces[i].speedBefore, expected[i].speedBefore) << "bounce " << i + 1;
        EXPECT_STREQ(bounces[i].speedAfter, expected[i].speedAfter) << "bounce " << i + 1;
    }
    EXPECT_EQ(lowestFrames, (std::vector<int>{64, 104, 129, 144, 151}));

    // At rest nothing moves and nothing sounds without a click.
    fake::soundPlayingResult = 0;
    const size_t starts = fake::soundStarts.size();
    for (int frame = 0; frame < 300; ++frame) {
        Frame();
        EXPECT_EQ(game.bannerCountdown, 1);
        EXPECT_EQ(Shortest(game.bannerDrop), "150.33339");
        EXPECT_EQ(Shortest(game.bannerSpeed), "-0.31111124");
        EXPECT_EQ(game.bannerSplit, 0.0f);
    }
    EXPECT_EQ(fake::soundStarts.size(), starts);
}

TEST_F(PlayTest, OnlyAFreshClickAtRestSplitsTheBannerAndItRestartsOnTheTwentySecondFrame) {
    game.gameOver = true;
    Frame();  // the banner's first frame
    for (int fallFrame = 1; fallFrame <= 154; ++fallFrame) {
        // A click during the fall, and a press held from the fall into the rest.
        const bool held = (fallFrame >= 20 && fallFrame <= 25) || fallFrame >= 150;
        Frame(held ? kLeftButtonBit : 0);
        EXPECT_FALSE(game.bannerSplitting);
    }
    for (int frame = 0; frame < 30; ++frame) {
        Frame(kLeftButtonBit);
        EXPECT_FALSE(game.bannerSplitting) << "a press held into the rest does not count";
    }
    // Frames with the button up end the long press, so that the next one counts as a new click.
    Frame();
    Frame();
    EXPECT_EQ(game.bannerSplit, 0.0f);
    EXPECT_TRUE(fake::soundStarts.size() == 6u) << "only the six bounces so far";
    fake::soundStarts.clear();

    fake::soundPlayingResult = 0;
    Frame(kLeftButtonBit);  // the click frame
    EXPECT_TRUE(game.bannerSplitting);
    EXPECT_EQ(game.bannerSplit, 15.0f);
    EXPECT_EQ(fake::soundStarts, (std::vector<fake::SoundStart>{{kMetalHitSound, 1, 1}}));

    // The following frames: the sound is heard to stop on the 10th only.
    for (int after = 1; after <= 21; ++after) {
        // Of these 21 frames only the 10th finds the sound stopped, so it starts once more there,
        // which makes two starts with the one from the click.
        fake::soundPlayingResult = after == 10 ? 0 : 1;
        Frame(after < 3 ? kLeftButtonBit : 0);
        EXPECT_TRUE(game.gameOver) << "frame " << after << " after the click";
        EXPECT_EQ(game.bannerSplit, 15.0f * static_cast<float>(after + 1));
    }
    EXPECT_EQ(CountStarts(kMetalHitSound), 2);
    EXPECT_TRUE(fake::randomLimits.empty());

    // Gives the restart something to clear, so that the checks below cannot pass on values that
    // were already at their start.
    game.petals[1].cut = true;
    game.currentPetal = 3;
    fake::soundPlayingResult = 0;
    Frame();  // the 22nd frame after the click finds 330 and restarts
    EXPECT_FALSE(game.gameOver);
    EXPECT_EQ(game.bannerCountdown, 0);
    EXPECT_EQ(game.bannerSplit, 345.0f) << "the split step also runs in the restart frame";
    EXPECT_EQ(CountStarts(kMetalHitSound), 3);
    EXPECT_EQ(game.currentPetal, 0);
    EXPECT_FALSE(game.petals[1].cut);
    EXPECT_TRUE(fake::randomLimits.empty());

    fake::randomResults = {100};
    Frame();
    EXPECT_EQ(fake::randomLimits, std::vector<int>{640});
    EXPECT_EQ(game.petals[0].releaseWait, 160);
}

}  // namespace
