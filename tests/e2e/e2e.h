// What the end-to-end tests share besides the driving in driver.h: the
// colours they look for, the stand-in pictures whose colours tell the game's
// frames apart, the checks of the title screen and play over them, and the
// fixture of a suite whose tests share one copy of the game.
//
// The program runs on a display of its own (tests/with_xvfb.sh, with --wm
// for the checks that need a window manager); main opens one connection to
// it, which every helper uses.
#pragma once

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
// clang-format off
#include <gtest/gtest.h>
#include "tests/e2e/driver.h"
// clang-format on

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Colours as 0xRRGGBB.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kBlack = 0x000000;

// --- Stand-in pictures ---------------------------------------------------------------

// The stand-in swordsman sheet: body, sword at rest, sword swinging.
constexpr uint32_t kBody = 0x203040;
constexpr uint32_t kSwordAtRest = 0x0000C0;
constexpr uint32_t kSwordSwinging = 0xC00000;
// The stand-in petal sheet: whole, half, unused, decoy, decoy cut.
constexpr uint32_t kPetal = 0xFF80C0;
constexpr uint32_t kPetalHalf = 0x80FF80;
constexpr uint32_t kPetalUnused = 0x808000;
constexpr uint32_t kDecoy = 0x8000FF;
constexpr uint32_t kDecoyCut = 0x00FFFF;

// --- Checks ---------------------------------------------------------------------------

// A reason from the driver ("" when all is well) as a check's result.
::testing::AssertionResult Holds(const std::string& reason);
// Tries check every kPollEveryMs until it holds, or until a try begun after
// ms have passed fails too; then its last result.
::testing::AssertionResult PollUntil(int ms, const std::function<::testing::AssertionResult()>& check,
                                     std::source_location where = std::source_location::current());

// A w x h BMP of equal bands, one per colour: horizontal from the top, or
// vertical from the left with columns. Row (column) i takes colour
// i * count / h (w). None may be black, the key.
bool WriteStandIn(const std::string& path, int width, int height,
                  const std::vector<uint32_t>& colours, bool columns = false);
// dir/DATA with the stand-in swordsman (three 556 x 360 frames) and petal
// sheet (five 24 x 24 frames side by side).
::testing::AssertionResult MakeStandInData(const std::string& dir);
// count bytes of printable junk, the same every time: an asset spoilt.
std::string MakeJunk(int count);
// Starts a copy in the scratch folder's standin/, its DATA/ the stand-ins,
// and waits for its window.
::testing::AssertionResult StartOverStandIns(Child* child);

// --- The title screen over stand-in pictures ----------------------------------------------

constexpr int kRowBoxRightPx = 299;  // the chosen row's box covers columns 0..299
constexpr int kRowBoxHeightPx = 40;
constexpr int kSwordX = 620;  // inside the sword frames, clear of every text
constexpr int kSwordY = 130;
constexpr int kPointerWaitMs = 2000;  // for the picture to follow the pointer
constexpr int kPlayWaitMs = 1000;     // for a click to leave the title screen

// Where the game draws its 640 x 480 picture in a client area of this size.
struct Place {
    int x;
    int y;
    int width;
    int height;
};
Place PlaceOf(int width, int height);
// The picture as the game drew it: each of its pixels read at the middle of
// where it lands in the window.
std::optional<Shot> ReadPicture(Window window, std::string* reason);
// How much of the row box at top is grey in a picture, in percent. It is
// read inside an edge of kBoxEdgePx, where the filtering of a window
// between whole multiples of the picture blends the box with what lies
// beside it.
int GreyPercentOfRowBox(const Shot& picture, int top);
constexpr int kBoxEdgePx = 2;           // the edge of a row's box left unread, picture pixels
constexpr int kChosenGreyPercent = 60;  // at least this much of the chosen row's box is grey
constexpr int kOtherGreyPercent = 5;    // at most this much of another row's

// Grey exactly over columns 0..299 of rows top..top+39, nothing but grey and
// white inside, mostly grey, and no grey anywhere else.
::testing::AssertionResult CheckBoxCoversRow(Window window, int top);
// No text, and the sword frame seen at (kSwordX, kSwordY) has the colour.
::testing::AssertionResult CheckPlayShows(Window window, uint32_t sword);
// The same of a picture already read.
::testing::AssertionResult CheckPlayShows(const Shot& shot, uint32_t sword);
// The title screen shows: its yellow credit line is drawn.
::testing::AssertionResult CheckTitleShows(Window window);
// Points at 易しい's row, waits for its box, clicks and waits for play.
::testing::AssertionResult ClickIntoPlay(Window window);

// --- A copy shared by a suite ---------------------------------------------------------

// The tests of a suite that share one copy of the game, for speed. Suite
// says how its copy starts, with a static
//   ::testing::AssertionResult StartCopy(Child* copy);
// Each test finds the copy running and its window shown, and sets up on it
// whatever else it needs, with RestartCopy() when it finds the copy past
// where it begins. A test that ends the copy calls SpendCopy(), and a
// failing one counts as spending it: the next test gets a fresh copy. Once
// the copy fails (it cannot start, or it ended or lost its window while no
// test asked it to), the rest of the suite is skipped.
template <typename Suite>
class SharedCopyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        failure.clear();
        spent = true;
    }
    static void TearDownTestSuite() {
        ReleaseInputs();
        EndGame(&copy);
        copy = Child{};
    }
    void SetUp() override {
        if (!failure.empty()) {
            GTEST_SKIP() << "the suite's copy failed: " << failure;
        }
        const ::testing::AssertionResult ready = spent ? RestartCopy() : CheckCopyLives();
        if (!ready) {
            failure = ready.message();
            FAIL() << failure;
        }
    }
    void TearDown() override {
        ReleaseInputs();
        if (!spent) {
            if (const ::testing::AssertionResult lives = CheckCopyLives(); !lives) {
                failure = lives.message();
                ADD_FAILURE() << failure;
            }
        }
        spent = spent || HasFailure();
    }

    // Ends the copy (if it still runs) and starts a fresh one.
    static ::testing::AssertionResult RestartCopy() {
        ReleaseInputs();
        EndGame(&copy);
        copy = Child{};
        spent = false;
        return Suite::StartCopy(&copy);
    }
    static void SpendCopy() { spent = true; }

    static inline Child copy;

private:
    // The copy still runs, its window shown.
    static ::testing::AssertionResult CheckCopyLives() {
        if (HasEnded(&copy)) {
            return ::testing::AssertionFailure() << "the shared copy ended with status " << copy.exitCode;
        }
        const std::vector<Window> shown = VisibleWindowsOf(copy.pid);
        if (std::find(shown.begin(), shown.end(), copy.window) == shown.end()) {
            return ::testing::AssertionFailure() << "the shared copy's window " << copy.window
                                                 << " is no longer shown";
        }
        return ::testing::AssertionSuccess();
    }

    static inline std::string failure;  // why the copy cannot serve, "" while it can
    static inline bool spent = true;    // the next test needs a fresh copy
};
