// The picture layer of a frame, checked call by call against the recording
// platform: places, frames, angles, mirroring, layer order and the swing sound.
#include <gtest/gtest.h>

#include <cstring>

#include "game/game.h"
#include "game/state.h"
#include "tests/fake_platform.h"

namespace {

// Each image has its own number, so a wrong image cannot pass for the right one. The petal images
// are numbered from kWhole in the order of hanaFrames, which makes kDecoy index 3 and kCutDecoy
// index 4; reordering those frames breaks this match.
constexpr int kBody = 10, kSwordAtRest = 11, kSwordSwinging = 12;
constexpr int kWhole = 20, kHalf = 21, kDecoy = 23, kCutDecoy = 24;
constexpr int kBannerRight = 30, kBannerLeft = 31;
constexpr int kTree = 40, kTrail = 41, kBackground = 42;
constexpr int kSwingSound = 52;

using fake::Draw;

// Builds the expected draw at scale 1.0. The defaults are the common case, transparent, unmirrored
// and unturned, and they take part in the comparison too.
Draw At(int x, int y, int image, int transparent = 1, int mirror = 0, double angle = 0.0) {
    return Draw{x, y, 1.0, angle, image, transparent, mirror};
}

// The background is the one layer here drawn without transparency.
const Draw kBackgroundDraw = At(320, 240, kBackground, 0);
const Draw kTreeDraw = At(120, 240, kTree);
const Draw kBodyDraw = At(362, 300, kBody);
const Draw kRestDraw = At(362, 300, kSwordAtRest);
const Draw kSwingDraw = At(362, 300, kSwordSwinging);
const Draw kTrailDraw = At(200, 155, kTrail);

// RenderScene reads the global `game`, so SetUp rebuilds it and empties the fake's record. The
// values chosen give a plain play frame: the button is up, no petal is in flight, and difficulty 2
// keeps the tree visible.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        game = GameState{};
        game.bushiFrames[0] = kBody;
        game.bushiFrames[1] = kSwordAtRest;
        game.bushiFrames[2] = kSwordSwinging;
        for (int i = 0; i < kPetalFrameCount; ++i) {
            game.hanaFrames[i] = kWhole + i;
        }
        game.gameOverFrames[0] = kBannerRight;
        game.gameOverFrames[1] = kBannerLeft;
        game.sakuraImage = kTree;
        game.blurImage = kTrail;
        game.bgImage = kBackground;
        game.swingSound = kSwingSound;
        game.pressCounter = 5;
        game.phase = Play;
        game.difficulty = 2;
    }

    // Puts a released petal in slot `slot` and makes it the slot in play.
    PetalSlot& Fly(int slot, float x, float y, float drift = 0.4f) {
        // Replaces the whole slot, so no cut or decoy mark survives from an earlier call. The
        // reference returned is to the slot in `game` itself, and changes made through it show in
        // the next RenderScene.
        game.currentPetal = slot;
        game.petals[slot] = PetalSlot{x, y, 3.0f, drift, 0, false, true, false};
        return game.petals[slot];
    }

    // The petal layer: what is drawn between the background and the tree.
    std::vector<Draw> PetalDraws() {
        // Clearing first lets one test call this several times after changing the slot.
        fake::draws.clear();
        RenderScene();
        const auto& all = fake::draws;
        EXPECT_GE(all.size(), 3u);
        EXPECT_EQ(all.front(), kBackgroundDraw);
        // Cutting one draw from the front and three from the back is right only while the tree is
        // shown and there is no trail or banner. A test that turns those on must compare the full
        // list of draws instead.
        return std::vector<Draw>(all.begin() + 1, all.end() - 3);  // tree, body, sword follow
    }
};

TEST_F(RenderTest, TitleFrameIsBackgroundTreeAndSwordsmanAtRest) {
    game.phase = Title;
    game.difficulty = 0;
    RenderScene();
    EXPECT_EQ(fake::draws, (std::vector<Draw>{kBackgroundDraw, kTreeDraw, kBodyDraw, kRestDraw}));
    EXPECT_TRUE(fake::soundStarts.empty());
}

TEST_F(RenderTest, TreeIsHiddenOnlyAtTheEasyDifficultyInEveryPhase) {
    for (GamePhase phase : {Title, Play, Results}) {
        for (int difficulty = 0; difficulty <= 3; ++difficulty) {
            fake::draws.clear();
            game.phase = phase;
            game.difficulty = difficulty;
            if (phase == Results) {
                // Play leaves the slot number at 5 when it hands over to the results, so that
                // phase is drawn with the same value here.
                game.currentPetal = 5;
            }
            RenderScene();
            const bool treeDrawn =
                std::find(fake::draws.begin(), fake::draws.end(), kTreeDraw) != fake::draws.end();
            EXPECT_EQ(treeDrawn, difficulty != 1) << "phase " << phase << " difficulty " << difficulty;
        }
    }
}

TEST_F(RenderTest, PetalPlacesTruncateTowardZero) {
    struct Case {
        float x, y;
        int screenX, screenY;
    };
    // Both coordinates map as value * 2 + 8 and are then cut to an integer. Rounding down instead
    // would differ only below zero: -6.8 gives -5.6, which must become -5.
    const Case cases[] = {
        {0.0f, -8.0f, 8, -8},      // just released: only its lowest rows show
        {50.0f, -8.0f, 108, -8},
        {-6.8f, 10.0f, -5, 28},    // -5.6 gives -5, not -6
        {3.9f, 100.25f, 15, 208},  // 15.8 gives 15
        {-4.4f, -4.4f, 0, 0},      // -0.8 gives 0
        {121.3f, 240.0f, 250, 488},
    };
    for (const Case& c : cases) {
        Fly(0, c.x, c.y);
        EXPECT_EQ(PetalDraws(), (std::vector<Draw>{At(c.screenX, c.screenY, kWhole)}))
            << c.x << "," << c.y;
    }
}

TEST_F(RenderTest, PetalsFaceLeftUnlessDriftingRight) {
    struct Case {
        float drift;
        int mirror;
    };
    // Zero of either sign counts as not drifting right. The value 5.9604645e-08f is 2^-24, the
    // remainder a swaying petal can have as it passes zero, and it is enough to turn the petal
    // round.
    for (const Case& c : {Case{0.0f, 1}, Case{-0.0f, 1}, Case{-4.0f, 1}, Case{5.9604645e-08f, 0},
                          Case{4.0000005f, 0}}) {
        for (bool decoy : {false, true}) {
            PetalSlot& slot = Fly(2, 10.0f, 50.0f, c.drift);
            slot.decoy = decoy;
            const auto draws = PetalDraws();
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].mirror, c.mirror) << "drift " << c.drift << " decoy " << decoy;
        }
    }
}

TEST_F(RenderTest, DecoysAreDrawnWholeWithTheirOwnFrames) {
    PetalSlot& slot = Fly(1, 20.0f, 110.0f, -0.4f);
    slot.decoy = true;
    EXPECT_EQ(PetalDraws(), (std::vector<Draw>{At(48, 228, kDecoy, 1, 1)}));
    // A cut decoy changes its image but stays a single mirrored draw at the same place, unlike a
    // real petal, which becomes two halves.
    slot.cut = true;
    EXPECT_EQ(PetalDraws(), (std::vector<Draw>{At(48, 228, kCutDecoy, 1, 1)}));
}

TEST_F(RenderTest, CutPetalSplitsIntoTwoTurnedHalves) {
    // The halves part by (240 - 100) / 2 = 70 units, so they land at (50 - 70) * 2 + 8 = -32 and
    // (50 + 70) * 2 + 8 = 248. The turn is 240 / 10 = 24 degrees, negative for the left half.
    PetalSlot& slot = Fly(3, 50.0f, 240.0f, 2.0f);
    slot.cut = true;
    // 70 units below the blade line the halves lie 140 pixels either side.
    EXPECT_EQ(PetalDraws(),
              (std::vector<Draw>{At(-32, 488, kHalf, 1, 0, -24.0), At(248, 488, kHalf, 1, 0, 24.0)}));
}

TEST_F(RenderTest, CutHalvesUseSinglePrecisionPlacesAndADoubleAngle) {
    // The leftward drift would mirror a whole petal; the halves must stay unmirrored.
    PetalSlot& slot = Fly(0, 10.3f, 101.0f, -1.0f);
    slot.cut = true;
    const auto draws = PetalDraws();
    ASSERT_EQ(draws.size(), 2u);
    // (10.3 - 0.5) x 2 + 8 = 27.6 and (0.5 + 10.3) x 2 + 8 = 29.6, truncated.
    EXPECT_EQ(draws[0].x, 27);
    EXPECT_EQ(draws[1].x, 29);
    EXPECT_EQ(draws[0].y, 210);
    EXPECT_EQ(draws[0].mirror, 0);
    // The turn is y / 10 divided in double precision, not 10.1f.
    EXPECT_EQ(draws[0].angle, -(101.0 / 10.0));
    EXPECT_EQ(draws[1].angle, 101.0 / 10.0);

    slot.y = 117.0f;  // 11.7 in double is not 11.7f widened
    EXPECT_EQ(PetalDraws()[1].angle, 11.7);
}

TEST_F(RenderTest, NoPetalWithoutAnActiveSlotInPlay) {
    Fly(4, 30.0f, 200.0f);
    game.petals[4].active = false;
    EXPECT_TRUE(PetalDraws().empty());

    // The fifth real petal has gone: slot 4 may still look active, nothing shows.
    Fly(4, 30.0f, 200.0f);
    // 5 is past the last slot, so the renderer has to notice this before it looks up the slot in
    // play.
    game.currentPetal = 5;
    game.phase = Results;
    EXPECT_TRUE(PetalDraws().empty());

    // A slot in flight that is not the slot in play draws nothing on its own.
    Fly(2, 30.0f, 200.0f);
    game.currentPetal = 1;
    EXPECT_TRUE(PetalDraws().empty());
}

TEST_F(RenderTest, RealPetalPassDrawsEveryActiveSlotInOrder) {
    Fly(3, 30.0f, 200.0f);
    // This slot is not the one in play, yet it is drawn as well because the slot in play holds an
    // active real petal. The order follows the slot index, so slot 1 comes before slot 3.
    game.petals[1] = PetalSlot{40.0f, 100.0f, 2.0f, 1.0f, 0, false, true, false};
    game.currentPetal = 3;
    EXPECT_EQ(PetalDraws(), (std::vector<Draw>{At(88, 208, kWhole), At(68, 408, kWhole, 1, 0)}));
}

TEST_F(RenderTest, SwingPoseSoundAndTrailFollowThePressOnlyInPlay) {
    struct Case {
        GamePhase phase;
        int buttons;
        int counter;
        bool swingPose;
        bool swingSound;
        bool trail;
    };
    // The counter reads 4 on the click frame and falls to 0 while the button is held. The sound
    // belongs to 4 alone, the trail to 4 down to 1, and the pose to the left button being down,
    // whatever the counter says.
    const Case cases[] = {
        {Play, 1, 4, true, true, true},     // the click: pose, sound and trail
        {Play, 1, 3, true, false, true},
        {Play, 1, 1, true, false, true},
        {Play, 1, 0, true, false, false},   // held on: pose only
        {Play, 3, 4, true, true, true},     // another button alongside the left
        {Play, 2, 5, false, false, false},  // the right button alone
        {Play, 0, 5, false, false, false},
        {Title, 1, 4, false, false, false},
        {Title, 1, 2, false, false, false},
        {Results, 1, 4, false, false, false},
        {Results, 1, 3, false, false, false},
    };
    for (const Case& c : cases) {
        fake::Reset();
        game.phase = c.phase;
        game.currentPetal = c.phase == Results ? 5 : 0;
        game.mouseButtons = c.buttons;
        game.pressCounter = c.counter;
        RenderScene();
        std::vector<Draw> expected{kBackgroundDraw, kTreeDraw, kBodyDraw,
                                   c.swingPose ? kSwingDraw : kRestDraw};
        if (c.trail) {
            // The trail lies over the sword, so it comes last in the list.
            expected.push_back(kTrailDraw);
        }
        const std::string label = "phase " + std::to_string(c.phase) + " buttons " +
                                  std::to_string(c.buttons) + " counter " + std::to_string(c.counter);
        EXPECT_EQ(fake::draws, expected) << label;
        std::vector<fake::SoundStart> expectedSounds;
        if (c.swingSound) {
            expectedSounds.push_back({kSwingSound, 1, 1});
        }
        EXPECT_EQ(fake::soundStarts, expectedSounds) << label;
    }
}

TEST_F(RenderTest, SwingSoundStartsWithoutAskingWhetherItSounds) {
    fake::soundPlayingResult = 1;
    game.mouseButtons = 1;
    game.pressCounter = 4;
    RenderScene();
    EXPECT_EQ(fake::soundStarts.size(), 1u);
    // The count alone would also pass if the renderer asked and ignored the answer, so the call
    // log is searched for the question itself.
    for (const std::string& call : fake::log) {
        EXPECT_EQ(call.find("IsSoundPlaying"), std::string::npos);
    }
}

TEST_F(RenderTest, BannerLayersFollowDropAndSplit) {
    struct Case {
        float drop, split;
        int y, rightX, leftX;
    };
    // y is drop * 2 - 60 cut towards zero, so the resting drop of 150.33339 gives 240. The halves
    // sit at 320 plus and minus twice the split: 15 gives 350 and 290.
    const Case cases[] = {
        {0.2f, 0.0f, -59, 320, 320},          // first fall frame: trunc(-59.6)
        {150.33339f, 0.0f, 240, 320, 320},    // at rest
        {150.33339f, 15.0f, 240, 350, 290},   // the click frame
        {150.33339f, 345.0f, 240, 1010, -370},  // left over from an earlier restart
        {0.0f, 0.0f, -60, 320, 320},          // left over at the first game over of a run
    };
    for (const Case& c : cases) {
        fake::Reset();
        game.gameOver = true;
        game.bannerDrop = c.drop;
        game.bannerSplit = c.split;
        RenderScene();
        // Background, tree, body and sword come first, so the banner halves are draws 4 and 5. The
        // ASSERT guards those two lookups.
        ASSERT_EQ(fake::draws.size(), 6u);
        EXPECT_EQ(fake::draws[4], At(c.rightX, c.y, kBannerRight)) << c.drop << " " << c.split;
        EXPECT_EQ(fake::draws[5], At(c.leftX, c.y, kBannerLeft)) << c.drop << " " << c.split;
    }
}

TEST_F(RenderTest, LayersStackBackToFront) {
    PetalSlot& slot = Fly(0, 60.0f, 110.0f, -0.4f);
    slot.decoy = true;
    slot.cut = true;
    game.gameOver = true;
    game.bannerDrop = 150.33339f;
    game.mouseButtons = 1;
    // A counter of 2 shows the trail without being the click frame.
    game.pressCounter = 2;
    RenderScene();
    EXPECT_EQ(fake::draws,
              (std::vector<Draw>{kBackgroundDraw, At(128, 228, kCutDecoy, 1, 1), kTreeDraw,
                                 kBodyDraw, kSwingDraw, kTrailDraw, At(320, 240, kBannerRight),
                                 At(320, 240, kBannerLeft)}));
}

TEST_F(RenderTest, DrawingChangesNoState) {
    PetalSlot& slot = Fly(2, 60.0f, 130.0f, -0.4f);
    slot.cut = true;
    game.gameOver = true;
    game.mouseButtons = 1;
    game.pressCounter = 4;
    // Comparing raw bytes covers the whole structure, including fields added later, without naming
    // them. The copy is taken after the setup above, which turns on the cut petal, the banner and
    // the swing so that their drawing code runs too.
    unsigned char before[sizeof(GameState)];
    std::memcpy(before, &game, sizeof before);
    for (GamePhase phase : {Play, Title, Results}) {
        game.phase = phase;
        // The test itself changes the phase, so the copy gets the same change; a difference found
        // afterwards then comes from RenderScene.
        before[offsetof(GameState, phase)] = static_cast<unsigned char>(phase);
        RenderScene();
        EXPECT_EQ(std::memcmp(before, &game, sizeof before), 0) << "phase " << phase;
    }
}

}  // namespace
