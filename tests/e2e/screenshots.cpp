// The README's screenshots, taken from the real game with its real
// pictures: the title screen, a petal falling, a swing with its trail, a cut
// petal's halves, the game-over banner and the results. A small player
// watches the window for each petal, tells petals from decoys by colour, and
// clicks as one crosses the blade's height. Each picture is taken once the
// window shows what it is meant to: the chosen row's box, the sword swung
// with its trail (drawn on a press's first four frames only), the banner at
// rest, the results' last line. Not a test: it only runs when asked for
// (docs/make_screenshots.sh), and writes FOLDER/NAME.ppm for --shots=FOLDER.
// The petals' timing is the game's own, so each run gives different
// pictures, and a run may miss one.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

#include "tests/e2e/e2e.h"

#include <X11/Xatom.h>

namespace {

constexpr int kGameMs = 300000;         // give up after this long
constexpr int kBladeTopPx = 185;        // click when a petal's centre is between these rows
constexpr int kBladeBottomPx = 215;
constexpr int kCutWidthPx = 45;         // wider than this, a petal lies in two halves
constexpr int kWatchWidthPx = 400;      // the part of the screen petals fall through
constexpr long kLeastPetalPixels = 40;  // fewer differing pixels are noise
// A petal shows clearly, not lost among the blossoms, when nearly all of a
// whole petal's 178 pixels differ from the empty screen.
constexpr long kClearPetalPixels = 150;
constexpr int kChannelSlack = 24;       // a pixel differs when a channel moves more than this
constexpr int kRealPetals = 5;          // the game's real petals: then the results
constexpr int kShowWaitMs = 3000;       // for the window to show what a picture is meant to

// The parts of the window that tell what it shows. The raised sword of the
// swordsman at rest lies right of the petals' part; the trail's arcs lie
// inside its 400 x 280 picture, which is centred on (200,155).
constexpr Area kNormalBox = {0, 360, 300, 40};     // 普通's row
constexpr Area kRaisedSword = {400, 120, 240, 360}; // the swordsman's frame right of the petals
constexpr Area kTrailArcs = {185, 80, 155, 155};
constexpr long kLeastSwingPixels = 200;   // of kRaisedSword, differing once the sword swings
// Of kTrailArcs, differing once the trail is drawn: about half its 3204
// pixels, more than two petals can make.
constexpr long kLeastTrailPixels = 1500;
// The banner falls and bounces: it rests once its lowest row right of the
// petals' part has not moved for this long (a bounce's top lasts a frame or two).
constexpr int kBannerStillMs = 400;
constexpr Area kBannerSide = {kWatchWidthPx, 0, kGameWidthPx - kWatchWidthPx, kGameHeightPx};
// The results' lines start at these rows; the last of them shows last. A
// line's ink lies 14 to 36 rows below its top.
constexpr int kResultsRows[] = {170, 210, 260, 300};
constexpr long kLeastInkPixels = 20;

// What differs from the empty play screen in the petals' part of it: the
// centre, the mean colour and the width (a cut petal's halves lie apart).
struct Petal {
    long x = 0;
    long y = 0;
    long red = 0;
    long green = 0;
    long width = 0;
    long count = 0;  // how many pixels differ
};

// Some channel of the two pixels differs by more than kChannelSlack.
bool Differs(uint32_t now, uint32_t was) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((now >> shift) & 0xFF) - static_cast<int>((was >> shift) & 0xFF)) >
            kChannelSlack) {
            return true;
        }
    }
    return false;
}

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
                if (Differs(now, empty.At(x, y))) {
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
            return Petal{sumX / count, sumY / count, sumRed / count, sumGreen / count, right - left + 1, count};
        }
    }
    return std::nullopt;
}

// How many pixels of the area differ between two pictures of the whole window.
long CountDiffering(const Shot& now, const Shot& was, const Area& area) {
    long count = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            count += Differs(now.At(x, y), was.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The lowest row of the area that differs from the empty play screen, or -1.
int FindLowestDiffering(const Shot& now, const Shot& empty, const Area& area) {
    for (int y = area.y + area.height - 1; y >= area.y; --y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (Differs(now.At(x, y), empty.At(x, y))) {
                return y;
            }
        }
    }
    return -1;
}

// Reads the window until one picture of it passes the check, for up to ms;
// as fast as the server gives pictures, so that a few frames are not missed.
std::optional<Shot> AwaitPicture(Window window, int ms, const std::function<bool(const Shot&)>& check) {
    const int64_t untilMs = ReadClockMs() + ms;
    while (ReadClockMs() < untilMs) {
        std::optional<Shot> shot = ReadShot(window);
        if (shot && check(*shot)) {
            return shot;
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
    ASSERT_TRUE(Holds(StartWithWindow(&copy, settings.root)));
    auto keep = [&](const std::string& name, const std::optional<Shot>& shot) {
        if (!shot) {
            std::cout << "# " << name << " did not show" << std::endl;
        } else if (SavePpm(*shot, settings.shots + "/" + name + ".ppm")) {
            taken.insert(name);
            std::cout << "# took " << name << std::endl;
        }
    };
    auto shoot = [&](const std::string& name) { keep(name, ReadShot(copy.window)); };
    auto boxShown = [](const Shot& shot) {
        long grey = 0;
        for (int y = kNormalBox.y; y < kNormalBox.y + kNormalBox.height; ++y) {
            for (int x = kNormalBox.x; x < kNormalBox.x + kNormalBox.width; ++x) {
                grey += shot.At(x, y) == kGrey ? 1 : 0;
            }
        }
        return grey * 2 > static_cast<long>(kNormalBox.width) * kNormalBox.height;
    };

    // The title screen with 普通 under the pointer, then into play at 普通,
    // where the tree stands.
    PointAt(copy.window, 100, 380);
    keep("title", AwaitPicture(copy.window, kShowWaitMs, boxShown));
    Click();
    PointAt(copy.window, 620, 20);
    // Play, once the box has gone, and the sword back at rest after the
    // click's swing: two pictures a little apart alike right of the petals.
    ASSERT_TRUE(AwaitPicture(copy.window, kShowWaitMs, [&](const Shot& shot) { return !boxShown(shot); }))
        << "play did not begin";
    std::optional<Shot> empty;
    std::optional<Shot> before = ReadShot(copy.window);
    const int64_t restUntilMs = ReadClockMs() + kShowWaitMs;
    while (!empty && before && ReadClockMs() < restUntilMs) {
        SleepMs(100);
        std::optional<Shot> now = ReadShot(copy.window);
        if (now && CountDiffering(*now, *before, kRaisedSword) == 0) {
            empty = now;
        }
        before = now;
    }
    ASSERT_TRUE(empty.has_value()) << "the swordsman did not come to rest";

    int realGone = 0;
    const int64_t startedMs = ReadClockMs();
    while (realGone < kRealPetals && ReadClockMs() - startedMs < kGameMs && !HasEnded(&copy)) {
        const std::optional<Petal> seen = WatchForPetal(copy.window, *empty, 40, 140, 20000);
        if (!seen) {
            continue;
        }
        const bool decoy = seen->green < seen->red / 2;
        std::cout << "# petal at " << seen->x << "," << seen->y << ", " << seen->count << " pixels"
                  << (decoy ? " (decoy)" : "") << "\n";
        if (!decoy && seen->count >= kClearPetalPixels && !taken.contains("play-petal")) {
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
            keep("play-swing", AwaitPicture(copy.window, 300, [&](const Shot& shot) {
                     return CountDiffering(shot, *empty, kRaisedSword) >= kLeastSwingPixels &&
                            CountDiffering(shot, *empty, kTrailArcs) >= kLeastTrailPixels;
                 }));
        }
        SleepMs(50);
        ReleaseButton();
        if (decoy) {
            // The banner at rest: its lowest row still for kBannerStillMs.
            int lastBottom = -1;
            int64_t stillSinceMs = ReadClockMs();
            keep("banner", AwaitPicture(copy.window, 3 * kShowWaitMs, [&](const Shot& shot) {
                     const int bottom = FindLowestDiffering(shot, *empty, kBannerSide);
                     if (bottom != lastBottom) {
                         lastBottom = bottom;
                         stillSinceMs = ReadClockMs();
                     }
                     return bottom >= 0 && ReadClockMs() - stillSinceMs >= kBannerStillMs;
                 }));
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
        // Every line of the results drawn: the last one too.
        keep("results", AwaitPicture(copy.window, 4 * kShowWaitMs, [](const Shot& shot) {
                 for (int row : kResultsRows) {
                     long ink = 0;
                     for (int y = row + 14; y < row + 36; ++y) {
                         for (int x = 0; x < kGameWidthPx; ++x) {
                             ink += shot.At(x, y) == kWhite ? 1 : 0;
                         }
                     }
                     if (ink < kLeastInkPixels) {
                         return false;
                     }
                 }
                 return true;
             }));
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

// The title screen on a desktop at 150 % (Xft.dpi 144), 普通 under the
// pointer: the window 960 x 720, the picture filtered into it.
TEST(Screenshots, DISABLED_TakeTheScaledTitle) {
    ASSERT_FALSE(settings.shots.empty()) << "needs --shots=FOLDER";
    std::filesystem::create_directories(settings.shots);
    const std::string resources = "Xft.dpi:\t144\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display, False);
    ReleaseInputs();
    Child copy;
    ASSERT_TRUE(Holds(StartWithWindow(&copy, settings.root)));
    PointAt(copy.window, 150, 570);
    SleepMs(1000);
    const std::optional<Shot> shot = ReadShot(copy.window);
    ASSERT_TRUE(shot.has_value() && SavePpm(*shot, settings.shots + "/title-150.ppm"));
    std::cout << "# took title-150" << std::endl;
    EndGame(&copy);
    XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
    XSync(display, False);
}

}  // namespace
