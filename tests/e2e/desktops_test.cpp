// The game on the desktops players bring, each on a display of its own: a
// 30-bit screen, screens smaller than the window, a window enlarged from
// outside, a desktop without a window manager where another window took the
// focus, and desktops that ask for twice the pixels. On each the game must
// start, show the whole picture and answer the pointer where the picture is
// drawn: the window is read back and the picture recovered from where the
// game places it (the largest rectangle of its shape, centred, scaled
// nearest-neighbour), and the pointer is moved to where a row is drawn.
#include "tests/e2e/e2e.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kResizeWaitMs = 2000;  // for the game to draw into its new size
// How long a held game is watched not following the pointer: as long as a
// game that is not held is given to follow it (kPointerWaitMs), which it
// does within a frame or two.
constexpr int kHeldWaitMs = kPointerWaitMs;
constexpr int kMapWaitMs = 2000;     // for a window just mapped to be viewable
constexpr int kFocusWaitMs = 2000;   // for a click to bring the focus back
constexpr int kNormalRowTopPx = 360; // 普通's row, in the picture
constexpr int kEasyRowTopPx = 320;   // 易しい's
constexpr int kHardRowTopPx = 400;   // 難しい's, the lowest
constexpr int kRowTextXPx = 100;     // a column inside every row's box

constexpr int kCompositorWaitMs = 10000;  // for weston to show its output window
constexpr const char* kWestonSocket = "solmeto-e2e-wayland";
constexpr const char* kWestonWindowName = "Weston Compositor - screen0";
// How long the game must keep running once its picture shows: 120 frames,
// each presented through Wayland, where a failure of that path (a protocol
// error, a buffer it cannot have) ends the game at the next frame.
constexpr int kStillRunningMs = 2000;
constexpr int kStandInFrameWidthPx = 556;   // the stand-in swordsman's frames
constexpr int kStandInFrameHeightPx = 360;

// Where a pixel of the picture is drawn in the window.
void PointAtPicture(Window window, int x, int y) {
    const Placement client = ReadPlacement(window);
    const Place place = PlaceOf(client.width, client.height);
    MovePointerTo(window, place.x + static_cast<int>((2L * x + 1) * place.width / (2L * kGameWidthPx)),
                  place.y + static_cast<int>((2L * y + 1) * place.height / (2L * kGameHeightPx)));
}

// The row's grey box in the picture, and no other row's: the chosen row's
// box mostly grey (its text covers the rest), the others nearly without
// grey, which the filter's blends of white on black make too.
::testing::AssertionResult CheckPictureBox(Window window, int top) {
    std::string reason;
    const std::optional<Shot> picture = ReadPicture(window, &reason);
    if (!picture) {
        return ::testing::AssertionFailure() << reason;
    }
    std::string seen;
    bool right = true;
    for (int row : {kEasyRowTopPx, kNormalRowTopPx, kHardRowTopPx}) {
        const int percent = GreyPercentOfRowBox(*picture, row);
        right = right && (row == top ? percent >= kChosenGreyPercent : percent <= kOtherGreyPercent);
        seen += " " + std::to_string(row) + ": " + std::to_string(percent) + " %";
    }
    if (!right) {
        return ::testing::AssertionFailure() << "grey in the rows' boxes," << seen << ", not the row at " << top;
    }
    return ::testing::AssertionSuccess();
}

// Play shows in the picture: no text, and the stand-in sword in the given frame.
::testing::AssertionResult CheckPicturePlay(Window window, uint32_t sword) {
    std::string reason;
    const std::optional<Shot> picture = ReadPicture(window, &reason);
    return picture ? CheckPlayShows(*picture, sword) : ::testing::AssertionFailure() << reason;
}

// Every row answers the pointer where it is drawn, the lowest included, and
// a click on 易しい's row starts play.
void ExpectThePictureAnswersThePointer(Window window) {
    for (int top : {kEasyRowTopPx, kNormalRowTopPx, kHardRowTopPx}) {
        PointAtPicture(window, kRowTextXPx, top + kRowBoxHeightPx / 2);
        EXPECT_TRUE(PollUntil(kPointerWaitMs, [&] { return CheckPictureBox(window, top); }))
            << "pointing where the row at " << top << " is drawn";
    }
    PointAtPicture(window, kRowTextXPx, kEasyRowTopPx + kRowBoxHeightPx / 2);
    PressButton();
    EXPECT_TRUE(PollUntil(kPlayWaitMs, [&] { return CheckPicturePlay(window, kSwordSwinging); }));
    ReleaseButton();
    EXPECT_TRUE(PollUntil(kPlayWaitMs, [&] { return CheckPicturePlay(window, kSwordAtRest); }));
}

struct Screen {
    int width;
    int height;
};

Screen ReadScreen() {
    return {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

// The client area with its frame lies on the screen, in the picture's shape.
::testing::AssertionResult CheckWholeOnScreen(Window window) {
    const Placement client = ReadPlacement(window);
    const Screen screen = ReadScreen();
    if (client.x < 0 || client.y < 0 || client.x + client.width > screen.width ||
        client.y + client.height > screen.height) {
        return ::testing::AssertionFailure() << "the client area " << client.width << "x" << client.height << "+"
                                             << client.x << "+" << client.y << " leaves the " << screen.width
                                             << "x" << screen.height << " screen";
    }
    const Place place = PlaceOf(client.width, client.height);
    if (place.width < client.width - 1 || place.height < client.height - 1) {
        return ::testing::AssertionFailure() << "the client area " << client.width << "x" << client.height
                                             << " is not in the picture's shape";
    }
    return ::testing::AssertionSuccess();
}

// Mesa's OpenGL drivers, and the Wayland libraries SDL loads, are unloaded
// as the game ends and leave blocks that LeakSanitizer reports from an
// unknown module, which no suppression can name. Copies that draw through
// them (the 30-bit screen, Wayland) run with every other sanitizer check but
// that one, when the sanitizers are on at all.
std::vector<EnvChange> WithoutLeakCheckForOpenGl() {
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options == nullptr) {
        return {};
    }
    return {{"ASAN_OPTIONS", std::string(options) + ":detect_leaks=0"}};
}

class OnThisDesktop : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseInputs();
        EndGame(&copy);
    }
    Child copy;
};

// An X screen of 30-bit colour, where SDL has no software framebuffer.
class ThirtyBitScreen : public OnThisDesktop {};

TEST_F(ThirtyBitScreen, TheGameStartsAndAnswersThePointer) {
    ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 30);
    const std::string dir = settings.scratch + "/standin";
    ASSERT_TRUE(MakeStandInData(dir));
    ASSERT_TRUE(Holds(StartWithWindow(&copy, dir, WithoutLeakCheckForOpenGl())));
    KeepShot(copy.window, "desktop-30-bit");
    const Placement client = ReadPlacement(copy.window);
    EXPECT_EQ(client.width, kGameWidthPx);
    EXPECT_EQ(client.height, kGameHeightPx);
    ExpectThePictureAnswersThePointer(copy.window);
}

// A screen smaller than the window with its frame (640 x 400, 800 x 480):
// the window shrinks to what fits, the picture whole inside it.
class SmallScreen : public OnThisDesktop {};

TEST_F(SmallScreen, TheWholePictureFitsAndAnswersThePointer) {
    const Screen screen = ReadScreen();
    ASSERT_TRUE(screen.height < kGameHeightPx + 40) << "the screen is not small";
    ASSERT_TRUE(StartOverStandIns(&copy));
    EXPECT_TRUE(PollUntil(kResizeWaitMs, [&] { return CheckWholeOnScreen(copy.window); }));
    KeepShot(copy.window, "desktop-small-" + std::to_string(screen.width) + "x" +
                              std::to_string(screen.height));
    ExpectThePictureAnswersThePointer(copy.window);
}

// A window made larger from outside, as a window manager's full screen does:
// the picture is drawn letterboxed, and the pointer read through the same
// place.
class EnlargedWindow : public OnThisDesktop {};

TEST_F(EnlargedWindow, ThePointerIsReadWhereThePictureIsDrawn) {
    ASSERT_TRUE(StartOverStandIns(&copy));
    XMoveResizeWindow(display, copy.window, 0, 0, kScreenWidthPx, kScreenHeightPx - 100);
    XSync(display, False);
    ASSERT_TRUE(PollUntil(kResizeWaitMs, [&]() -> ::testing::AssertionResult {
        const Placement client = ReadPlacement(copy.window);
        return client.width == kScreenWidthPx ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure() << "the window was not enlarged";
    }));
    ExpectThePictureAnswersThePointer(copy.window);
    KeepShot(copy.window, "desktop-enlarged");
}

// No window manager: once another window has the focus the game holds; a
// click on it gives it the focus back, and it answers the pointer again.
class NoWindowManager : public OnThisDesktop {};

TEST_F(NoWindowManager, AClickOnTheHeldWindowBringsItBack) {
    ASSERT_TRUE(StartOverStandIns(&copy));
    const Window root = DefaultRootWindow(display);
    const Window other = XCreateSimpleWindow(display, root, 700, 600, 200, 100, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    // Only a viewable window can take the focus.
    const ::testing::AssertionResult viewable = PollUntil(kMapWaitMs, [&]() -> ::testing::AssertionResult {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, other, &attributes);
        return attributes.map_state == IsViewable ? ::testing::AssertionSuccess()
                                                  : ::testing::AssertionFailure() << "the other window is not viewable";
    });
    auto focusedOn = [](Window window) {
        return [window]() -> ::testing::AssertionResult {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            return focus == window ? ::testing::AssertionSuccess()
                                   : ::testing::AssertionFailure() << "the focus is on " << focus << ", not " << window;
        };
    };
    [&] {
        ASSERT_TRUE(viewable);
        XSetInputFocus(display, other, RevertToParent, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(PollUntil(kFocusWaitMs, focusedOn(other))) << "the other window did not take the focus";
        // Held: the picture no longer follows the pointer, which the window
        // does see over the row.
        PointAtPicture(copy.window, kRowTextXPx, kNormalRowTopPx + kRowBoxHeightPx / 2);
        const PointerState pointer = ReadPointer(copy.window);
        ASSERT_TRUE(pointer.onScreen && pointer.x >= 0 && pointer.y >= 0) << "the pointer is not over the window";
        const int64_t untilMs = ReadClockMs() + kHeldWaitMs;
        while (ReadClockMs() < untilMs) {
            ASSERT_FALSE(CheckPictureBox(copy.window, kNormalRowTopPx)) << "the game did not hold";
            SleepMs(kPollEveryMs);
        }
        // A click away from the rows gives the focus back.
        PointAtPicture(copy.window, 400, 100);
        Click();
        EXPECT_TRUE(PollUntil(kFocusWaitMs, focusedOn(copy.window)));
        PointAtPicture(copy.window, kRowTextXPx, kNormalRowTopPx + kRowBoxHeightPx / 2);
        EXPECT_TRUE(PollUntil(kPointerWaitMs, [&] { return CheckPictureBox(copy.window, kNormalRowTopPx); }));
    }();
    XDestroyWindow(display, other);
    XSync(display, False);
}

// A desktop that asks for twice the pixels, by its resources or by
// GDK_SCALE: the window opens at 1280 x 960, the picture scaled twice,
// fixed in size.
struct DenseCase {
    const char* name;
    const char* resources;  // the root window's RESOURCE_MANAGER, or null
    const char* gdkScale;   // GDK_SCALE, or null
};

// A desktop whose resources a case sets: its copy ends, and the root
// window's RESOURCE_MANAGER goes, after each case.
template <typename Case>
class DesktopWithResources : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        ReleaseInputs();
        EndGame(&copy);
        XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
        XSync(display, False);
    }
    Child copy;
};

class DenseDesktop : public DesktopWithResources<DenseCase> {};

TEST_P(DenseDesktop, TheWindowIsTwiceAsLargeAndAnswersThePointer) {
    const DenseCase& dense = GetParam();
    if (dense.resources != nullptr) {
        const std::string text = dense.resources;
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        XSync(display, False);
    }
    std::vector<EnvChange> env;
    if (dense.gdkScale != nullptr) {
        env.push_back({"GDK_SCALE", dense.gdkScale});
    }
    const std::string dir = settings.scratch + "/standin";
    ASSERT_TRUE(MakeStandInData(dir));
    ASSERT_TRUE(Holds(StartWithWindow(&copy, dir, env)));
    EXPECT_TRUE(PollUntil(kResizeWaitMs, [&]() -> ::testing::AssertionResult {
        const Placement client = ReadPlacement(copy.window);
        if (client.width == 2 * kGameWidthPx && client.height == 2 * kGameHeightPx) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the client area is " << client.width << "x" << client.height;
    }));
    KeepShot(copy.window, std::string("desktop-dense-") + dense.name);
    // Fixed at that size: the smallest and largest size it asks for are one.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display, copy.window, &hints, &supplied), 0);
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 2 * kGameWidthPx);
    EXPECT_EQ(hints.max_width, 2 * kGameWidthPx);
    EXPECT_EQ(hints.min_height, 2 * kGameHeightPx);
    EXPECT_EQ(hints.max_height, 2 * kGameHeightPx);
    // Every pixel of the picture is a 2 x 2 block.
    std::string reason;
    const std::optional<Shot> shot = ReadShot(copy.window, {}, &reason);
    ASSERT_TRUE(shot.has_value()) << reason;
    long unlike = 0;
    for (int y = 0; y + 1 < shot->height; y += 2) {
        for (int x = 0; x + 1 < shot->width; x += 2) {
            const uint32_t corner = shot->At(x, y);
            unlike += (shot->At(x + 1, y) != corner || shot->At(x, y + 1) != corner ||
                       shot->At(x + 1, y + 1) != corner)
                          ? 1
                          : 0;
        }
    }
    EXPECT_EQ(unlike, 0) << "blocks of the picture that are not one colour";
    ExpectThePictureAnswersThePointer(copy.window);
}

void PrintTo(const DenseCase& dense, std::ostream* out) { *out << dense.name; }

INSTANTIATE_TEST_SUITE_P(Desktops, DenseDesktop,
                         ::testing::Values(DenseCase{"xft-dpi", "Xft.dpi:\t192\n", nullptr},
                                           DenseCase{"gdk-scale", nullptr, "2"}),
                         [](const ::testing::TestParamInfo<DenseCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// --- A desktop at any scale -----------------------------------------------------------

struct ScaleCase {
    int dotsPerInch;  // Xft.dpi
    int width;        // the client area it opens at
    int height;
};

class ScaledDesktop : public DesktopWithResources<ScaleCase> {
protected:
    // The title screen at 100 %, read once for every case.
    static const std::optional<Shot>& Frame() {
        static const std::optional<Shot> frame = [] {
            Child first;
            std::optional<Shot> shot;
            const std::string dir = settings.scratch + "/standin";
            if (MakeStandInData(dir) && StartWithWindow(&first, dir).empty()) {
                MovePointerTo(first.window, kGameWidthPx - 20, 20);
                std::string reason;
                shot = ReadSteadyShot(first.window, &reason);
            }
            EndGame(&first);
            return shot;
        }();
        return frame;
    }
};

// The window opens at the desktop's scale, and the title screen in it is
// the 640 x 480 frame shown by the sharp rule, within the filter's rounding
// (at whole multiples, pixel for pixel); a click where 易しい's row is drawn
// starts play.
TEST_P(ScaledDesktop, TheWindowTakesTheScaleAndShowsThePictureSharp) {
    const ScaleCase& scale = GetParam();
    const std::optional<Shot>& frame = Frame();
    ASSERT_TRUE(frame.has_value() && frame->width == kGameWidthPx && frame->height == kGameHeightPx)
        << "no steady title screen at 100 %";
    const std::string resources = "Xft.dpi:\t" + std::to_string(scale.dotsPerInch) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display, False);
    const std::string dir = settings.scratch + "/standin";
    ASSERT_TRUE(Holds(StartWithWindow(&copy, dir)));
    EXPECT_TRUE(PollUntil(kResizeWaitMs, [&]() -> ::testing::AssertionResult {
        const Placement client = ReadPlacement(copy.window);
        if (client.width == scale.width && client.height == scale.height) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the client area is " << client.width << "x" << client.height;
    }));
    MovePointerTo(copy.window, scale.width - 20, 20);
    std::string reason;
    const std::optional<Shot> seen = ReadSteadyShot(copy.window, &reason);
    ASSERT_TRUE(seen.has_value()) << reason;
    KeepShot(copy.window, "desktop-scaled-" + std::to_string(scale.dotsPerInch));
    ASSERT_EQ(seen->width, scale.width);
    const bool whole = scale.width % kGameWidthPx == 0;
    const Difference difference = Compare(*seen, SharpReference(*frame, scale.width, scale.height), whole ? 0 : kFilterTolerance);
    EXPECT_EQ(difference.beyond, 0) << "pixels off the reference; the largest difference of a channel is "
                                    << difference.largest;
    std::cout << "# " << scale.dotsPerInch << " dpi: " << scale.width << "x" << scale.height
              << ", the largest difference from the reference " << difference.largest << "\n";
    // A click where 易しい's row is drawn starts play.
    PointAtPicture(copy.window, kRowTextXPx, kEasyRowTopPx + kRowBoxHeightPx / 2);
    PressButton();
    EXPECT_TRUE(PollUntil(kPlayWaitMs, [&] { return CheckPicturePlay(copy.window, kSwordSwinging); }));
    ReleaseButton();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScaledDesktop,
                         ::testing::Values(ScaleCase{96, 640, 480}, ScaleCase{120, 800, 600},
                                           ScaleCase{144, 960, 720}, ScaleCase{168, 1120, 840},
                                           ScaleCase{192, 1280, 960}, ScaleCase{240, 1600, 1200}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                             return std::to_string(info.param.dotsPerInch) + "dpi";
                         });

// --- A Wayland desktop ------------------------------------------------------

// weston's output window on the X display, or 0.
Window FindWestonWindow() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            found = ReadWindowName(children[i]) == kWestonWindowName ? children[i] : 0;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// weston on the X display, as a nested Wayland desktop, and the game started
// on it with no X display named: the game's picture is read from weston's
// output window.
class WaylandDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (system("command -v weston >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "weston is not installed";
        }
        weston = StartProgram({"weston", "--backend=x11-backend.so", std::string("--socket=") + kWestonSocket,
                               "--width=1024", "--height=768", "--idle-time=0"},
                              settings.scratch, {{"XDG_RUNTIME_DIR", settings.runtime}},
                              settings.scratch + "/weston.log");
        ASSERT_TRUE(PollUntil(kCompositorWaitMs, [&]() -> ::testing::AssertionResult {
            output = FindWestonWindow();
            if (output == 0) {
                return ::testing::AssertionFailure() << "weston shows no output";
            }
            if (!std::filesystem::exists(settings.runtime + "/" + kWestonSocket)) {
                return ::testing::AssertionFailure() << "weston does not listen on " << settings.runtime;
            }
            return ::testing::AssertionSuccess();
        }))
            << ReadFile(settings.scratch + "/weston.log");
    }
    void TearDown() override {
        ReleaseInputs();
        StopChild(&copy);
        StopChild(&weston);
    }

    // Where the picture lies in weston's output: the stand-in sword's frame
    // reaches the picture's right and bottom edges.
    ::testing::AssertionResult FindPicture() {
        std::string reason;
        const std::optional<Shot> shot = ReadShot(output, {}, &reason);
        if (!shot) {
            return ::testing::AssertionFailure() << reason;
        }
        const Bounds sword = BoundsOf(*shot, {kSwordAtRest});
        if (sword.count == 0) {
            if (HasEnded(&copy)) {
                return ::testing::AssertionFailure() << "the game ended with status " << copy.exitCode;
            }
            return ::testing::AssertionFailure() << "no picture of the game in weston's output";
        }
        // weston zooms a new window in: the frame is whole once it is done.
        if (sword.right - sword.left + 1 != kStandInFrameWidthPx ||
            sword.bottom - sword.top + 1 != kStandInFrameHeightPx) {
            return ::testing::AssertionFailure() << "the game's window is still being zoomed in: " << Describe(sword);
        }
        pictureX = sword.right - (kGameWidthPx - 1);
        pictureY = sword.bottom - (kGameHeightPx - 1);
        return ::testing::AssertionSuccess();
    }

    Child weston;
    Child copy;
    Window output = 0;
    int pictureX = 0;  // the picture's top-left in weston's output
    int pictureY = 0;
};

// The game starts with no X display to draw through, shows its whole
// picture unscaled and the title's texts, keeps running, and ends cleanly
// when the session asks it to quit. (weston's nested seat forwards pointer
// and keys only now and then, so input is checked on the X desktops.)
TEST_F(WaylandDesktop, TheGameShowsItsPictureAndEndsWhenAsked) {
    const std::string dir = settings.scratch + "/standin";
    ASSERT_TRUE(MakeStandInData(dir));
    std::vector<EnvChange> env = WithoutLeakCheckForOpenGl();
    env.insert(env.end(), {{"DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt},
                           {"WAYLAND_DISPLAY", kWestonSocket},
                           {"XDG_RUNTIME_DIR", settings.runtime}});
    copy = StartGame(dir, env);
    ASSERT_TRUE(PollUntil(kWindowWaitMs, [&] { return FindPicture(); }))
        << ReadFile(settings.scratch + "/game.log");
    KeepShot(output, "desktop-wayland");
    std::string reason;
    const std::optional<Shot> picture =
        ReadShot(output, {pictureX, pictureY, kGameWidthPx, kGameHeightPx}, &reason);
    ASSERT_TRUE(picture.has_value()) << reason;
    EXPECT_GT(CountColours(*picture, {kWhite}), 0) << "no title texts";
    EXPECT_GT(CountColours(*picture, {kYellow}), 0) << "no credit line";
    SleepMs(kStillRunningMs);
    ASSERT_FALSE(HasEnded(&copy)) << "the game ended with status " << copy.exitCode;
    kill(copy.pid, SIGTERM);
    ASSERT_TRUE(WaitForEnd(&copy, kExitWaitMs)) << "still running after SIGTERM";
    EXPECT_EQ(copy.exitCode, 0);
}

}  // namespace
