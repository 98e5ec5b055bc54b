// The README's screenshots, taken from the real game with its real
// pictures: the title screen, a petal falling, a swing with its trail, a cut
// petal's halves, the game-over banner and the results. A small player
// watches the window for each petal, tells petals from decoys by colour, and
// clicks as one crosses the blade's height. Not a test: it only runs when
// asked for (docs/make_screenshots.sh), and writes FOLDER/NAME.ppm for
// --shots=FOLDER. The petals' timing is the game's own, so each run gives
// different pictures, and a run may miss one.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "tests/e2e/e2e.h"

namespace {

constexpr int kGameMs = 300000;         // give up after this long
constexpr int kBladeTopPx = 185;        // click when a petal's centre is between these rows
constexpr int kBladeBottomPx = 215;
constexpr int kCutWidthPx = 45;         // wider than this, a petal lies in two halves
constexpr int kWatchWidthPx = 400;      // the part of the screen petals fall through
constexpr long kLeastPetalPixels = 40;  // fewer differing pixels are noise
constexpr int kChannelSlack = 24;       // a pixel differs when a channel moves more than this
constexpr int kRealPetals = 5;          // the game's real petals: then the results

// What differs from the empty play screen in the petals' part of it: the
// centre, the mean colour and the width (a cut petal's halves lie apart).
struct Petal {
    long x = 0;
    long y = 0;
    long red = 0;
    long green = 0;
    long width = 0;
};

// Watches until a petal's centre lies between rows top and bottom, for up to ms.
std::optional<Petal> WatchForPetal(Window window, const Shot& empty, int top, int bottom, int ms) {
    const int64_t untilMs = ReadClockMs() + ms;
    while (ReadClockMs() < untilMs) {
        const std::optional<Shot> shot = ReadShot(window, {0, 0, kWatchWidthPx, kGameHeightPx});
        if (!shot) {
            return std::nullopt;
        }
        long count = 0;
        long left = kWatchWidthPx;
        long right = -1;
        long sumX = 0;
        long sumY = 0;
        long sumRed = 0;
        long sumGreen = 0;
        for (int y = 0; y < shot->height; ++y) {
            for (int x = 0; x < shot->width; ++x) {
                const uint32_t now = shot->At(x, y);
                const uint32_t was = empty.At(x, y);
                bool differs = false;
                for (int shift : {16, 8, 0}) {
                    differs = differs ||
                              std::abs(static_cast<int>((now >> shift) & 0xFF) -
                                       static_cast<int>((was >> shift) & 0xFF)) > kChannelSlack;
                }
                if (differs) {
                    count++;
                    left = std::min<long>(left, x);
                    right = std::max<long>(right, x);
                    sumX += x;
                    sumY += y;
                    sumRed += (now >> 16) & 0xFF;
                    sumGreen += (now >> 8) & 0xFF;
                }
            }
        }
        if (count >= kLeastPetalPixels && sumY / count >= top && sumY / count <= bottom) {
            return Petal{sumX / count, sumY / count, sumRed / count, sumGreen / count, right - left + 1};
        }
    }
    return std::nullopt;
}

TEST(Screenshots, DISABLED_TakeTheReadmePictures) {
    ASSERT_FALSE(settings.shots.empty()) << "needs --shots=FOLDER";
    std::filesystem::create_directories(settings.shots);
    std::set<std::string> taken;
    ReleaseInputs();
    Child copy;
    ASSERT_EQ(StartWithWindow(&copy, settings.root), "");
    auto shoot = [&](const std::string& name) {
        const std::optional<Shot> shot = ReadShot(copy.window);
        if (shot && SavePpm(*shot, settings.shots + "/" + name + ".ppm")) {
            taken.insert(name);
            std::cout << "# took " << name << std::endl;
        }
    };

    // The title screen with 普通 under the pointer, then into play at 普通,
    // where the tree stands.
    PointAt(copy.window, 100, 380);
    SleepMs(500);
    shoot("title");
    Click();
    PointAt(copy.window, 620, 20);
    SleepMs(300);
    const std::optional<Shot> empty = ReadShot(copy.window);
    ASSERT_TRUE(empty.has_value());

    int realGone = 0;
    const int64_t startedMs = ReadClockMs();
    while (realGone < kRealPetals && ReadClockMs() - startedMs < kGameMs && !HasEnded(&copy)) {
        const std::optional<Petal> seen = WatchForPetal(copy.window, *empty, 40, 140, 20000);
        if (!seen) {
            continue;
        }
        const bool decoy = seen->green < seen->red / 2;
        std::cout << "# petal at " << seen->x << "," << seen->y << (decoy ? " (decoy)" : "") << "\n";
        if (!decoy && !taken.contains("play-petal")) {
            shoot("play-petal");
        }
        if (decoy && taken.contains("banner")) {
            SleepMs(2500);  // let it pass
            continue;
        }
        if (!WatchForPetal(copy.window, *empty, kBladeTopPx, kBladeBottomPx, 3000)) {
            continue;
        }
        PressButton();
        if (!taken.contains("play-swing")) {
            shoot("play-swing");
        }
        SleepMs(50);
        ReleaseButton();
        if (decoy) {
            SleepMs(3000);
            shoot("banner");
            Click();
            SleepMs(1500);
            realGone = 0;
            continue;
        }
        SleepMs(100);
        const std::optional<Petal> after = WatchForPetal(copy.window, *empty, 240, 470, 1000);
        if (after && after->width > kCutWidthPx && !taken.contains("play-cut")) {
            shoot("play-cut");
        }
        realGone++;
        SleepMs(1500);
    }
    if (realGone >= kRealPetals) {
        SleepMs(5000);
        shoot("results");
    }
    EndGame(&copy);
    std::string missing;
    for (const char* name : {"title", "play-petal", "play-swing", "play-cut", "banner", "results"}) {
        if (!taken.contains(name)) {
            missing += std::string(" ") + name;
        }
    }
    EXPECT_EQ(missing, "") << "not taken this time (run again)";
}

}  // namespace
