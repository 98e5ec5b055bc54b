// Two whole games through the real rules and drawing, frame by frame, against
// the recording platform with a seeded generator. A small scripted player
// reads the screen's state and clicks: it chooses a difficulty, cuts some
// petals and lets others pass, cuts a decoy, splits the banner, watches or
// skips the results and returns. The invariants are checked after every
// frame, and the game must pass every milestone on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"
#include "tests/fake_platform.h"
#include "tests/invariants.h"

namespace {

constexpr uint32_t kReplaySeed = 2;      // a run whose first game meets a decoy
constexpr int kMaxFrames = 20000;        // far more than two games take
constexpr int kClickFrames = 3;          // how long the player holds a click
// FNV-1a of every call the two games made, in order, with every argument
// (angles to the last bit): the same wherever the rules are built.
constexpr uint64_t kCallsDigest = 0xabf35308d02fd130ull;

// What the player wants of each game.
struct GamePlan {
    int difficulty;
    int rowY;             // pointer height of that difficulty's row
    bool cutFirstDecoy;   // end the first attempt on purpose
    bool cutEveryPetal;   // else every other one, slots 0, 2 and 4
    bool skipReveal;      // hold a click through the reveal
};
constexpr GamePlan kPlans[] = {
    {2, 380, true, false, false},
    {3, 420, false, true, true},
};

// Everything the replay saw, for the milestones.
struct Seen {
    int decoysCut = 0;
    int restarts = 0;
    int bannerFallClicks = 0;
    int highClicks = 0;          // clicks while the petal was far above the band
    int results = 0;
    int returns = 0;
    int stageFourFrames = 0;
    std::vector<int> cutCounts;  // at each return
    std::vector<int> difficulties;
    int hitSounds = 0;
    int putSounds = 0;
    int metalSounds = 0;
    int swingSounds = 0;
};

class Player {
public:
    // The buttons for the next frame, decided from the state before it.
    int Decide(Seen& seen) {
        const GamePlan& plan = kPlans[gameIndex_ < 2 ? gameIndex_ : 1];
        if (holdLeft_ > 0) {
            holdLeft_ -= 1;
            return kLeftButtonBit;
        }
        if (lastButtons_ != 0) {
            return 0;  // let the button be seen up between clicks
        }
        switch (game.phase) {
            case Title:
                titleFrames_ += 1;
                fake::pointerX = titleFrames_ < 30 ? 400 : 100;
                fake::pointerY = titleFrames_ < 30 ? 100 : plan.rowY;
                return titleFrames_ == 40 ? Click() : 0;
            case Play:
                titleFrames_ = 0;
                resultsFrames_ = 0;
                return DecidePlay(plan, seen);
            case Results:
                resultsFrames_ += 1;
                if (plan.skipReveal && resultsFrames_ == 20) {
                    return Click(8);
                }
                if (game.resultsStage == 4 && resultsFrames_ % 50 == 0) {
                    return Click();
                }
                return 0;
        }
        return 0;
    }

    void Finish(int buttons) { lastButtons_ = buttons; }
    void NextGame() { gameIndex_ += 1; decoyCutThisGame_ = false; }

private:
    int Click(int frames = kClickFrames) {
        holdLeft_ = frames - 1;
        return kLeftButtonBit;
    }

    int DecidePlay(const GamePlan& plan, Seen& seen) {
        if (game.gameOver) {
            restFrames_ = game.bannerCountdown == 1 ? restFrames_ + 1 : 0;
            if (game.bannerCountdown == 100) {
                seen.bannerFallClicks += 1;
                return Click();
            }
            return restFrames_ == 20 ? Click() : 0;
        }
        if (game.currentPetal >= kPetalSlotCount) {
            return 0;
        }
        const PetalSlot& slot = game.petals[game.currentPetal];
        if (!slot.active) {
            return 0;
        }
        const float next = slot.y + slot.fallSpeed;
        if (next > 100.0f && next < 130.0f && !slot.cut) {
            const bool wanted = slot.decoy
                                    ? plan.cutFirstDecoy && !decoyCutThisGame_
                                    : plan.cutEveryPetal || game.currentPetal % 2 == 0;
            if (wanted) {
                decoyCutThisGame_ = decoyCutThisGame_ || slot.decoy;
                return Click();
            }
        }
        // A swing while the petal is still high cuts nothing.
        if (slot.y > 10.0f && slot.y < 10.0f + slot.fallSpeed) {
            seen.highClicks += 1;
            return Click();
        }
        return 0;
    }

    int gameIndex_ = 0;
    int holdLeft_ = 0;
    int lastButtons_ = 0;
    int titleFrames_ = 0;
    int resultsFrames_ = 0;
    int restFrames_ = 0;
    bool decoyCutThisGame_ = false;
};

// FNV-1a over the recorded calls, each line ended by a newline.
uint64_t CallsDigest() {
    uint64_t digest = 0xcbf29ce484222325ull;
    for (const std::string& line : fake::log) {
        for (const char c : line + "\n") {
            digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        }
    }
    return digest;
}

int CountSounds(int sound) {
    int count = 0;
    for (const fake::SoundStart& start : fake::soundStarts) {
        count += start.sound == sound;
    }
    return count;
}

TEST(ReplayTest, TwoWholeGamesKeepEveryInvariant) {
    fake::Reset();
    fake::SeedRandomAnswers(kReplaySeed);
    game = GameState{};
    ASSERT_TRUE(StartGame());
    fake::log.clear();

    Player player;
    Seen seen;
    std::vector<std::string> faults;
    int frame = 0;
    for (; frame < kMaxFrames && seen.returns < 2; ++frame) {
        const int buttons = player.Decide(seen);
        fake::mouseButtons = buttons;
        const GameState before = game;
        RunFramePass();
        player.Finish(buttons);
        if (CheckFrameInvariants(before, game, faults) > 0) {
            ADD_FAILURE() << "frame " << frame << ": " << faults.back();
            if (faults.size() > 20) {
                break;
            }
        }
        if (!before.gameOver && game.gameOver) {
            seen.decoysCut += 1;
        }
        if (before.gameOver && !game.gameOver) {
            seen.restarts += 1;
        }
        if (before.phase == Play && game.phase == Results) {
            seen.results += 1;
            seen.difficulties.push_back(game.difficulty);
        }
        if (game.phase == Results && game.resultsStage == 4) {
            seen.stageFourFrames += 1;
        }
        if (before.phase == Results && game.phase == Title) {
            seen.returns += 1;
            seen.cutCounts.push_back(before.cutCount);
            player.NextGame();
        }
    }
    seen.hitSounds = CountSounds(game.hitSound);
    seen.putSounds = CountSounds(game.putSound);
    seen.metalSounds = CountSounds(game.metalHitSound);
    seen.swingSounds = CountSounds(game.swingSound);

    EXPECT_TRUE(faults.empty());
    EXPECT_EQ(seen.returns, 2) << "after " << frame << " frames";
    EXPECT_EQ(seen.results, 2);
    EXPECT_EQ(seen.difficulties, (std::vector<int>{2, 3}));
    EXPECT_EQ(seen.cutCounts, (std::vector<int>{3, 5}));
    EXPECT_EQ(seen.decoysCut, 1);
    EXPECT_EQ(seen.restarts, 1);
    EXPECT_EQ(seen.bannerFallClicks, 1);
    EXPECT_GT(seen.highClicks, 0);
    EXPECT_GT(seen.stageFourFrames, 0);
    EXPECT_GE(seen.hitSounds, 1);
    EXPECT_GE(seen.metalSounds, 1);
    EXPECT_GE(seen.putSounds, 6 + 5) << "six bounces, a full reveal";
    EXPECT_GE(seen.swingSounds, 8);
    EXPECT_EQ(game.phase, Title);
    EXPECT_EQ(game.currentPetal, 0);
    EXPECT_EQ(game.resultsClock, 1);
    EXPECT_EQ(CallsDigest(), kCallsDigest)
        << std::hex << "0x" << CallsDigest() << " over " << std::dec << fake::log.size() << " calls";
}

}  // namespace
