// The game's window end to end: its name, size and placement, Escape and
// closing, the single-copy lock, a run without DATA/, the title screen's
// difficulty rows under the pointer and a click into play over stand-in
// pictures, and the frame's placement under openbox.
#include "tests/e2e/e2e.h"

#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace {

const char* const kCaption = "ソルメト";
constexpr int kCentredXPx = (kScreenWidthPx - kGameWidthPx) / 2;
constexpr int kCentredYPx = (kScreenHeightPx - kGameHeightPx) / 2;
constexpr int kSecondCopyWaitMs = 3000;  // for a second copy to give up
constexpr int kPlacementWaitMs = 2000;   // for the window to reach its place
// The longest wait before a release is 700 frames (11.7 s at 60 Hz); the
// petal shows from its release frame on. These count frames, which a busy
// machine makes late: the waits tell a game that stopped from a slow one.
constexpr int kReleaseWaitMs = 60000;
constexpr int kFallWaitMs = 10000;      // for a petal in sight to be seen lower down
constexpr int kFrameWaitMs = 3000;      // for openbox's frame and the game's move
constexpr int kAllowedActionsWaitMs = 2000;

// --- One copy from the repository root, no window manager -----------------------

class FirstCopy : public SharedCopyTest<FirstCopy> {
public:
    static ::testing::AssertionResult StartCopy(Child* child) {
        return Holds(StartWithWindow(child, settings.root));
    }
};

// Starts a second copy beside the shared one and waits for it to end.
::testing::AssertionResult RunASecondCopy(Child* second) {
    *second = StartGame(settings.root);
    if (!WaitForEnd(second, kSecondCopyWaitMs)) {
        StopChild(second);
        return ::testing::AssertionFailure() << "the second copy still runs after " << kSecondCopyWaitMs
                                             << " ms";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(FirstCopy, IsNamedSolmeto) { EXPECT_EQ(ReadWindowName(copy.window), kCaption); }

TEST_F(FirstCopy, ClientAreaIs640x480) {
    const Placement placement = ReadPlacement(copy.window);
    EXPECT_EQ(placement.width, kGameWidthPx);
    EXPECT_EQ(placement.height, kGameHeightPx);
}

TEST_F(FirstCopy, ClientAreaIsCentredWithoutAWindowManager) {
    EXPECT_TRUE(PollUntil(kPlacementWaitMs, []() -> ::testing::AssertionResult {
        const Placement placement = ReadPlacement(copy.window);
        if (placement.x == kCentredXPx && placement.y == kCentredYPx) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the client's top-left is (" << placement.x << ","
                                             << placement.y << "), not (" << kCentredXPx << ","
                                             << kCentredYPx << ")";
    }));
}

TEST_F(FirstCopy, MakesItsLockInThePrivateRuntimeFolder) {
    EXPECT_TRUE(std::filesystem::is_regular_file(settings.runtime + "/solmeto.lock"))
        << "no solmeto.lock in " << settings.runtime;
}

TEST_F(FirstCopy, ASecondCopyEndsWithin3sWithStatus255) {
    Child second;
    ASSERT_TRUE(RunASecondCopy(&second));
    EXPECT_EQ(second.exitCode, 255);
}

// The second copy's end is the moment the first could have been disturbed.
TEST_F(FirstCopy, ItAndItsWindowOutliveTheSecondCopy) {
    Child second;
    ASSERT_TRUE(RunASecondCopy(&second));
    ASSERT_FALSE(HasEnded(&copy)) << "the first copy has ended";
    const std::vector<Window> shown = VisibleWindowsOf(copy.pid);
    EXPECT_NE(std::find(shown.begin(), shown.end(), copy.window), shown.end())
        << "the first copy's window " << copy.window << " is no longer shown";
}

TEST_F(FirstCopy, EscapeEndsItWithStatus0) {
    SpendCopy();
    PressEscape(copy.window);
    EXPECT_TRUE(Holds(ExpectExit(&copy, 0, "Escape")));
}

// --- Escape, however pressed, on fresh copies ------------------------------------

TEST(Escape, EndsAFreshCopyWithStatus0HoweverPressed) {
    struct Way {
        const char* name;
        int holdMs;       // between the key's press and its release
        bool buttonHeld;  // the left button held over the window's centre meanwhile
    };
    for (const Way& way : {Way{"keydown, pause, keyup", 100, false},
                           Way{"with the left button held", 0, true}}) {
        SCOPED_TRACE(way.name);
        ReleaseInputs();
        Child copy;
        ASSERT_TRUE(Holds(StartWithWindow(&copy, settings.root)));
        if (way.buttonHeld) {
            MovePointerTo(copy.window, kGameWidthPx / 2, kGameHeightPx / 2);
            PressButton();
            const PointerState pointer = ReadPointer(copy.window);
            if (pointer.x != kGameWidthPx / 2 || pointer.y != kGameHeightPx / 2 || !pointer.leftHeld) {
                ReleaseInputs();
                EndGame(&copy);
                FAIL() << "the left button is not held over the window's centre (pointer at "
                       << pointer.x << "," << pointer.y << ", held " << pointer.leftHeld << ")";
            }
            SleepMs(200);  // some frames with the button held
        }
        PressEscape(copy.window, way.holdMs);
        EXPECT_TRUE(Holds(ExpectExit(&copy, 0, std::string("Escape ") + way.name)));
        ReleaseInputs();
    }
}

TEST(Restart, ANewCopyShowsItsWindowAfterTheFirstWasKilled) {
    Child killed;
    ASSERT_TRUE(Holds(StartWithWindow(&killed, settings.root))) << "the first copy";
    kill(killed.pid, SIGKILL);
    ASSERT_TRUE(WaitForEnd(&killed, kExitWaitMs)) << "the killed copy did not end";
    Child copy;
    ASSERT_TRUE(Holds(StartWithWindow(&copy, settings.root))) << "after SIGKILL";
    PressEscape(copy.window);
    EXPECT_TRUE(Holds(ExpectExit(&copy, 0, "Escape (the copy started after SIGKILL)")));
    ReleaseInputs();
}

// --- Without DATA/ ------------------------------------------------------------------

class WithoutData : public SharedCopyTest<WithoutData> {
public:
    static std::string Folder() { return settings.scratch + "/empty"; }
    static std::string LogPath() { return settings.scratch + "/without-data.log"; }
    static ::testing::AssertionResult StartCopy(Child* child) {
        std::filesystem::create_directories(Folder());
        std::filesystem::remove(LogPath());
        return Holds(StartWithWindow(child, Folder(), {}, LogPath()));
    }
};

// It says once, on standard error, which folder held none of its files,
// and nothing else.
TEST_F(WithoutData, OneLineNamesTheFolderLookedIn) {
    const std::string line = "solmeto: none of the game's files is in " + Folder() +
                             "/DATA; playing on without pictures or sounds\n";
    EXPECT_EQ(Poll(3000, [&]() -> std::string {
                  const std::string log = ReadFile(LogPath());
                  return log == line ? "" : "standard error holds: '" + log + "'";
              }),
              "");
}

// The fixture started it; it runs on, its window shown.
TEST_F(WithoutData, TheGameRunsAndShowsItsWindow) {
    EXPECT_FALSE(HasEnded(&copy)) << "the game ended with status " << copy.exitCode;
    const std::vector<Window> shown = VisibleWindowsOf(copy.pid);
    EXPECT_NE(std::find(shown.begin(), shown.end(), copy.window), shown.end()) << "its window is not shown";
    EXPECT_EQ(ReadPlacement(copy.window).width, kGameWidthPx);
}

// The title screen is then its texts alone: white, and the yellow credit as
// its lowest line, on black. The window is drawn over the root's colour:
// whatever the game leaves undrawn keeps it, so no other colour means the
// game painted black.
TEST_F(WithoutData, OnlyTheTitlesWhiteTextsAndYellowCreditOnBlack) {
    // Away from the difficulty rows, so that none is chosen.
    ASSERT_TRUE(Holds(PointAt(copy.window, kGameWidthPx - 40, 20)));
    long whiteCount = 0;
    const ::testing::AssertionResult drawn = PollUntil(3000, [&]() -> ::testing::AssertionResult {
        std::string why;
        const std::optional<Shot> shot = ReadShot(copy.window, {}, &why);
        if (!shot) {
            return ::testing::AssertionFailure() << why;
        }
        const long other = CountOtherColours(*shot, {kBlack, kWhite, kYellow});
        const Bounds white = BoundsOf(*shot, {kWhite});
        const Bounds yellow = BoundsOf(*shot, {kYellow});
        whiteCount = white.count;
        if (other != 0) {
            return ::testing::AssertionFailure() << other << " of " << kGameWidthPx * kGameHeightPx
                                                 << " pixels are neither black, white nor yellow";
        }
        if (white.count == 0) {
            return ::testing::AssertionFailure() << "no white text";
        }
        if (yellow.count == 0) {
            return ::testing::AssertionFailure() << "no yellow text";
        }
        if (yellow.top <= white.bottom) {
            return ::testing::AssertionFailure() << "yellow starts at row " << yellow.top
                                                 << ", above the white texts' last row " << white.bottom;
        }
        return ::testing::AssertionSuccess();
    });
    KeepShot(copy.window, "no-data");
    ASSERT_TRUE(drawn);
    // The same on the screen itself, and the root around it still shows its
    // colour, so the reader does see colours.
    const Window root = DefaultRootWindow(display);
    const std::optional<Shot> place =
        ReadShot(root, {kCentredXPx, kCentredYPx, kGameWidthPx, kGameHeightPx});
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(CountOtherColours(*place, {kBlack, kWhite, kYellow}), 0)
        << "pixels of the window's place on the screen are neither black, white nor yellow";
    EXPECT_EQ(CountColours(*place, {kWhite}), whiteCount)
        << "the screen shows other white pixels than the window";
    const std::optional<Shot> beside = ReadShot(root, {0, 0, kCentredXPx, kCentredYPx});
    ASSERT_TRUE(beside.has_value());
    EXPECT_NE(CountOtherColours(*beside, {kBlack}), 0)
        << "the root beside the window reads black too: the screenshot proves nothing";
}

// --- The title screen over stand-in pictures, then a click into play ---------------

// Each test begins on the title screen or in play, as it needs: a copy that
// is elsewhere is started afresh.
class TitleScreen : public SharedCopyTest<TitleScreen> {
public:
    static ::testing::AssertionResult StartCopy(Child* child) { return StartOverStandIns(child); }

protected:
    static ::testing::AssertionResult NeedTitle() {
        return CheckTitleShows(copy.window) ? ::testing::AssertionSuccess() : RestartCopy();
    }
    static ::testing::AssertionResult NeedPlay() {
        if (CheckPlayShows(copy.window, kSwordAtRest)) {
            return ::testing::AssertionSuccess();
        }
        const ::testing::AssertionResult title = NeedTitle();
        return title ? ClickIntoPlay(copy.window) : title;
    }
};

TEST_F(TitleScreen, PointerOnNormalPutsTheGreyBoxExactlyOverRows360To399) {
    ASSERT_TRUE(NeedTitle());
    ASSERT_TRUE(Holds(PointAt(copy.window, 100, 380)));
    EXPECT_TRUE(PollUntil(kPointerWaitMs, [] { return CheckBoxCoversRow(copy.window, 360); }));
    KeepShot(copy.window, "title-box");
}

TEST_F(TitleScreen, PointerAwayFromTheRowsLeavesNoGreyBox) {
    ASSERT_TRUE(NeedTitle());
    // From a row first, so that a box is there to leave.
    ASSERT_TRUE(Holds(PointAt(copy.window, 100, 380)));
    ASSERT_TRUE(PollUntil(kPointerWaitMs, [] { return CheckBoxCoversRow(copy.window, 360); }));
    ASSERT_TRUE(Holds(PointAt(copy.window, 400, 100)));
    EXPECT_TRUE(PollUntil(kPointerWaitMs, []() -> ::testing::AssertionResult {
        std::string why;
        const std::optional<Shot> shot = ReadShot(copy.window, {}, &why);
        if (!shot) {
            return ::testing::AssertionFailure() << why;
        }
        const long grey = CountColours(*shot, {kGrey});
        return grey == 0 ? ::testing::AssertionSuccess()
                         : ::testing::AssertionFailure() << grey << " grey pixels remain";
    }));
}

TEST_F(TitleScreen, PointerLeftOfTheWindowAtRowOnesHeightPutsTheBoxOverRows320To359) {
    ASSERT_TRUE(NeedTitle());
    const Placement placement = ReadPlacement(copy.window);
    ASSERT_TRUE(Holds(PointAtScreen(copy.window, placement.x - 60, placement.y + 340, -60, 340)));
    EXPECT_TRUE(PollUntil(kPointerWaitMs, [] { return CheckBoxCoversRow(copy.window, 320); }));
}

TEST_F(TitleScreen, BeforeAClickTheTextsShowAndTheSwordRests) {
    ASSERT_TRUE(NeedTitle());
    ASSERT_TRUE(Holds(PointAt(copy.window, 100, 340)));
    ASSERT_TRUE(PollUntil(kPointerWaitMs, [] { return CheckBoxCoversRow(copy.window, 320); }));
    const std::optional<Shot> shot = ReadShot(copy.window);
    ASSERT_TRUE(shot.has_value());
    EXPECT_NE(CountColours(*shot, {kWhite}), 0) << "no white text";
    EXPECT_EQ(FormatRgb(shot->At(kSwordX, kSwordY)), FormatRgb(kSwordAtRest)) << "the sword is not at rest";
}

TEST_F(TitleScreen, PressingTheButtonOnARowStartsPlayWithTheSwordSwinging) {
    ASSERT_TRUE(NeedTitle());
    ASSERT_TRUE(Holds(PointAt(copy.window, 100, 340)));
    ASSERT_TRUE(PollUntil(kPointerWaitMs, [] { return CheckBoxCoversRow(copy.window, 320); }));
    PressButton();
    const PointerState pointer = ReadPointer(copy.window);
    ASSERT_TRUE(pointer.x == 100 && pointer.y == 340 && pointer.leftHeld)
        << "the left button is not held at (100,340)";
    EXPECT_TRUE(PollUntil(kPlayWaitMs, [] { return CheckPlayShows(copy.window, kSwordSwinging); }));
}

TEST_F(TitleScreen, ReleasingTheButtonInPlayRestsTheSword) {
    ASSERT_TRUE(NeedPlay());
    PressButton();
    ASSERT_TRUE(PollUntil(kPlayWaitMs, [] { return CheckPlayShows(copy.window, kSwordSwinging); }))
        << "the sword does not swing while the button is held";
    ReleaseButton();
    EXPECT_TRUE(PollUntil(kPlayWaitMs, [] { return CheckPlayShows(copy.window, kSwordAtRest); }));
}

// The lowest row of a whole petal or a decoy in sight, or -1.
int FindPetalBottom(Window window) {
    const std::optional<Shot> shot = ReadShot(window);
    if (!shot) {
        return -1;
    }
    const Bounds petal = BoundsOf(*shot, {kPetal, kDecoy});
    return petal.count == 0 ? -1 : petal.bottom;
}

// Waits up to kReleaseWaitMs for a petal or decoy in sight; its lowest row.
::testing::AssertionResult AwaitPetal(Window window, int* bottom) {
    return PollUntil(kReleaseWaitMs, [&]() -> ::testing::AssertionResult {
        *bottom = FindPetalBottom(window);
        return *bottom >= 0 ? ::testing::AssertionSuccess()
                            : ::testing::AssertionFailure() << "no petal or decoy in sight";
    });
}

TEST_F(TitleScreen, InPlayAPetalOrDecoyShows) {
    ASSERT_TRUE(NeedPlay());
    int bottom = -1;
    EXPECT_TRUE(AwaitPetal(copy.window, &bottom));
    KeepShot(copy.window, "petal-first");
}

TEST_F(TitleScreen, ThePetalIsSeenLowerDown) {
    ASSERT_TRUE(NeedPlay());
    int firstBottom = -1;
    ASSERT_TRUE(AwaitPetal(copy.window, &firstBottom));
    EXPECT_TRUE(PollUntil(kFallWaitMs, [&]() -> ::testing::AssertionResult {
        const int bottom = FindPetalBottom(copy.window);
        if (bottom > firstBottom) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the petal's lowest row is " << bottom << ", first seen at "
                                             << firstBottom;
    }));
}

// --- Under a window manager (on a display of their own with openbox) -------------------------------------------------------------

class UnderOpenbox : public SharedCopyTest<UnderOpenbox> {
public:
    static ::testing::AssertionResult StartCopy(Child* child) {
        const std::string reason = NeedOpenbox();
        return Holds(reason.empty() ? StartWithWindow(child, settings.root) : reason);
    }
};

TEST_F(UnderOpenbox, TheFrameIsCentredOnTheScreen) {
    // The game moves its window once the frame's size is known.
    EXPECT_TRUE(PollUntil(kFrameWaitMs, []() -> ::testing::AssertionResult {
        const std::vector<long> frame = ReadLongProperty(copy.window, "_NET_FRAME_EXTENTS");
        if (frame.size() != 4) {
            return ::testing::AssertionFailure() << "openbox set no _NET_FRAME_EXTENTS";
        }
        const Placement placement = ReadPlacement(copy.window);
        const long outerWidth = kGameWidthPx + frame[0] + frame[1];
        const long outerHeight = kGameHeightPx + frame[2] + frame[3];
        const long wantX = (kScreenWidthPx - outerWidth) / 2;
        const long wantY = (kScreenHeightPx - outerHeight) / 2;
        if (placement.x - frame[0] == wantX && placement.y - frame[2] == wantY) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "frame " << frame[0] << "," << frame[1] << "," << frame[2] << "," << frame[3]
               << " (l,r,t,b): outer top-left is (" << placement.x - frame[0] << "," << placement.y - frame[2]
               << "), not (" << wantX << "," << wantY << ")";
    }));
}

// Either openbox offers no maximising, or the size hints pin the window.
TEST_F(UnderOpenbox, TheWindowCannotBeMaximised) {
    std::vector<long> actions;
    // Without them the size hints alone must pin the window.
    static_cast<void>(PollUntil(kAllowedActionsWaitMs, [&]() -> ::testing::AssertionResult {
        actions = ReadLongProperty(copy.window, "_NET_WM_ALLOWED_ACTIONS");
        return actions.empty() ? ::testing::AssertionFailure() << "no allowed actions yet"
                               : ::testing::AssertionSuccess();
    }));
    const long horizontal = static_cast<long>(XInternAtom(display, "_NET_WM_ACTION_MAXIMIZE_HORZ", False));
    const long vertical = static_cast<long>(XInternAtom(display, "_NET_WM_ACTION_MAXIMIZE_VERT", False));
    const bool byActions = !actions.empty() &&
                           std::find(actions.begin(), actions.end(), horizontal) == actions.end() &&
                           std::find(actions.begin(), actions.end(), vertical) == actions.end();
    XSizeHints hints{};
    long supplied = 0;
    const bool hinted = XGetWMNormalHints(display, copy.window, &hints, &supplied) != 0;
    const bool byHints = hinted && (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0 &&
                         hints.min_width == kGameWidthPx && hints.min_height == kGameHeightPx &&
                         hints.max_width == kGameWidthPx && hints.max_height == kGameHeightPx;
    if (byActions) {
        std::cout << "# no maximise: _NET_WM_ALLOWED_ACTIONS lacks MAXIMIZE_HORZ/VERT\n";
    }
    if (byHints) {
        std::cout << "# no maximise: WM_NORMAL_HINTS min = max = 640x480\n";
    }
    EXPECT_TRUE(byActions || byHints)
        << actions.size() << " allowed actions, among them maximising; normal hints min "
        << hints.min_width << "x" << hints.min_height << " max " << hints.max_width << "x"
        << hints.max_height;
}

TEST_F(UnderOpenbox, ClosingTheWindowEndsWithStatus0) {
    SpendCopy();
    AskToClose(copy.window);
    EXPECT_TRUE(Holds(ExpectExit(&copy, 0, "a _NET_CLOSE_WINDOW request (openbox sends WM_DELETE_WINDOW)")));
}

}  // namespace
