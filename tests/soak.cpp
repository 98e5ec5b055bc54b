// The soak: the real rules and drawing over the recording platform (with
// recording off) for a million frames of seeded random pointer moves and
// clicks, the invariants checked after every frame.
//
//   soak [FRAMES [SEED]]
//
// Prints the frames run, the violations found and how far the games got;
// exits 1 when any invariant broke.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"
#include "tests/fake_platform.h"
#include "tests/invariants.h"

namespace {

constexpr long kDefaultFrames = 1000000;
constexpr uint32_t kDefaultSeed = 20261215u;
constexpr int kFaultsShown = 10;   // violations printed in full

// Random input with some shape: the pointer jumps now and then, often onto
// the difficulty rows; the button is held for 1 to 12 frames after gaps of
// 1 to 240 frames, so clicks, held presses and one-frame taps all occur.
struct RandomInput {
    std::mt19937 engine;
    int framesToMove = 0;
    int framesToToggle = 0;
    bool held = false;

    int Uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(engine);
    }

    int Next() {
        if (--framesToMove <= 0) {
            framesToMove = Uniform(1, 120);
            fake::pointerX = Uniform(-60, 700);
            fake::pointerY = Uniform(0, 3) == 0 ? Uniform(-60, 540) : Uniform(315, 445);
        }
        if (--framesToToggle <= 0) {
            held = !held;
            framesToToggle = held ? Uniform(1, 12) : Uniform(1, 240);
        }
        // Now and then another button joins the left one, or comes alone.
        const int others = Uniform(0, 15) == 0 ? 2 << Uniform(0, 1) : 0;
        return (held ? kLeftButtonBit : 0) | others;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : kDefaultFrames;
    const uint32_t seed =
        argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : kDefaultSeed;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: soak [FRAMES [SEED]]\n");
        return 2;
    }

    fake::Reset();
    fake::SeedRandomAnswers(seed);
    game = GameState{};
    if (!StartGame()) {
        std::fprintf(stderr, "soak: the game did not start\n");
        return 1;
    }
    fake::recording = false;

    RandomInput input;
    input.engine.seed(seed ^ 0x9e3779b9u);
    std::vector<std::string> faults;
    long violations = 0;
    long framesIn[3] = {0, 0, 0};
    long gamesFinished = 0;
    long attemptsEnded = 0;
    long returns = 0;
    for (long frame = 0; frame < frames; ++frame) {
        fake::mouseButtons = input.Next();
        const GameState before = game;
        RunFramePass();
        const int added = CheckFrameInvariants(before, game, faults);
        if (added > 0) {
            violations += added;
            if (violations <= kFaultsShown) {
                std::printf("frame %ld: %s\n", frame, faults.back().c_str());
            }
        }
        faults.clear();
        if (game.phase >= Title && game.phase <= Results) {
            framesIn[game.phase] += 1;
        }
        gamesFinished += before.phase == Play && game.phase == Results;
        attemptsEnded += !before.gameOver && game.gameOver;
        returns += before.phase == Results && game.phase == Title;
    }
    std::printf("frames run: %ld (seed %u)\n", frames, seed);
    std::printf("frames on the title / in play / on the results: %ld / %ld / %ld\n", framesIn[0],
                framesIn[1], framesIn[2]);
    std::printf("games finished: %ld, decoys cut: %ld, returns to the title: %ld\n",
                gamesFinished, attemptsEnded, returns);
    std::printf("violations: %ld\n", violations);
    return violations == 0 ? 0 : 1;
}
