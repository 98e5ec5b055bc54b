// The Windows build's solmeto.exe end to end under Wine, driven as the Linux
// binary is: Wine gives its window the class "solmeto.exe" and _NET_WM_PID
// the process that `wine` was started as. Every copy runs from a folder of
// its own holding the program and its DATA/, started from another working
// folder, in the run's Wine prefix (SOLMETO_WINE_PREFIX, made and kept warm
// by the ctest fixture), drawing with SDL's software renderer and playing
// into a file with SDL's disk audio.
//
// The window: its caption, size and place; a second start; a click on 易しい
// into play; Escape and the close box. The title screen against the Linux
// build's (--linux-game=), pixel for pixel. No DATA/, each asset spoilt in
// turn, and no face at all: it keeps playing and ends cleanly.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "tests/e2e/e2e.h"

namespace {

const char* const kCaption = "ソルメト";
// A folder named in Japanese with spaces, as a player's might be.
const char* const kJapaneseFolder = "ゲーム フォルダ";
constexpr int kCentredXPx = (kScreenWidthPx - kGameWidthPx) / 2;
constexpr int kCentredYPx = (kScreenHeightPx - kGameHeightPx) / 2;
// Windows centres the whole window, its caption bar and frame included;
// without a window manager Wine shows the client alone, lower than the
// client's own centre by half the caption's excess over the bottom border
// (9 pixels with Wine's own frame), never by more than this.
constexpr int kMostCaptionOffsetPx = 20;
// The first Wine program on a new display starts Wine's desktop process
// there, which took 12.5 s on a loaded machine; later copies show their
// windows within two or three seconds.
constexpr int kFirstWindowWaitMs = 60000;
constexpr int kSecondCopyWaitMs = 3000;  // for a second copy to give up
constexpr int kPlacementWaitMs = 2000;   // for the window to reach its place
// For the window manager to change the active window: Wine answers its
// messages through the game's own loop, slow on a loaded machine.
constexpr int kActiveWaitMs = 6000;
// For a minimised window to lose the activation, and how often the request
// is made again meanwhile.
constexpr int kMinimiseWaitMs = 20000;
constexpr int kMinimiseAgainMs = 1000;
constexpr int kUnzipWaitMs = 30000;      // for the release to unpack
// For a click to leave the title screen: a copy under Wine on a loaded
// machine takes longer than the native one's kPlayWaitMs.
constexpr int kWinePlayWaitMs = 3000;
// For a copy to end once told to: Wine ends a program through its own
// server, which took 2.0 s on two busy cores against the native game's 0.6 s.
constexpr int kWineExitWaitMs = 10000;
// For the game to draw again once its box is dismissed: Wine hands the
// window back its activation about 2.0 s later on a display without a
// window manager, on an idle machine as on a busy one.
constexpr int kAfterBoxWaitMs = 20000;
constexpr int kFocusSettleMs = 200;      // for Wine to read a focus change (PressEscapeUnderWine)
constexpr int kEscapeHoldMs = 50;
// Five petals, each released within 700 frames (11.7 s) and falling for a
// few seconds, and the results' reveal: about a minute at 60 frames a
// second; this is a game that never ends, not a slow one.
constexpr int kResultsWaitMs = 600000;
constexpr int kPlayRunMs = 1500;         // how long a spoilt copy plays before it is checked
constexpr int kJunkBytes = 5000;
constexpr int kEasyRowX = 100;           // inside the row of 易しい, rows 320..359
constexpr int kEasyRowY = 340;
constexpr const char* kAssets[] = {"BG.bmp", "sakura.bmp", "bushi.bmp", "blur.bmp", "hana.bmp",
                                   "GAMEOVER.bmp", "tm2_hit000.wav", "tm2_put003.wav",
                                   "tm2_metalhit001.wav", "tm2_swing000.wav"};
constexpr const char* kBundledFace = "KleeOne-SemiBold.ttf";

std::string winePrefix;  // SOLMETO_WINE_PREFIX
std::string linuxGame;   // --linux-game=, for the title screen's comparison
std::string bundledFace; // SOLMETO_BUNDLED_FACE: the face the release ships
std::string releaseZip;  // SOLMETO_RELEASE_ZIP: the release as built
int copiesStarted = 0;   // names each copy's audio file

std::string FormatInt(int value) { return std::to_string(value); }

// What a player's folder holds: the program, DATA/ as asked for, the face.
enum class Data { kRepository, kStandIns, kNone };

// A folder named name in the scratch folder with solmeto.exe, DATA/ and,
// when face, the face beside the program; "" or why not.
std::string MakeGameFolder(const std::string& name, Data data, bool face, std::string* folder) {
    *folder = settings.scratch + "/" + name;
    std::error_code error;
    std::filesystem::remove_all(*folder, error);
    std::filesystem::create_directories(*folder, error);
    std::filesystem::copy_file(settings.game, *folder + "/solmeto.exe", error);
    if (error) {
        return "cannot copy " + settings.game + " into " + *folder + ": " + error.message();
    }
    if (face && !bundledFace.empty()) {
        std::filesystem::copy_file(bundledFace, *folder + "/" + kBundledFace, error);
        if (error) {
            return "cannot copy the face " + bundledFace + ": " + error.message();
        }
    }
    if (data == Data::kRepository) {
        std::filesystem::copy(settings.root + "/DATA", *folder + "/DATA", error);
    } else if (data == Data::kStandIns) {
        std::filesystem::copy(settings.root + "/DATA", *folder + "/DATA", error);
        const ::testing::AssertionResult made = MakeStandInData(*folder);
        if (!made) {
            return made.message();
        }
    }
    return error ? "cannot copy DATA/ into " + *folder + ": " + error.message() : "";
}

// Starts the copy in folder under Wine, from the scratch folder as its
// working folder, in the locale given, its output and Wine's msgbox trace
// in logPath (the scratch folder's game.log when empty), and waits for its
// window; "" or why not.
std::string StartUnderWine(Child* child, const std::string& folder, const std::string& locale = "C.UTF-8",
                           const std::string& logPath = "") {
    const std::string audio = settings.scratch + "/audio-" + FormatInt(++copiesStarted) + ".raw";
    const std::vector<EnvChange> env = {
        {"WINEPREFIX", winePrefix},
        {"WINEDEBUG", "-all,trace+msgbox"},
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
        // Wine takes file names in the locale's encoding: UTF-8, for the Japanese folder.
        {"LC_ALL", locale},
        {"SDL_VIDEODRIVER", std::nullopt},
        {"SDL_RENDER_DRIVER", "software"},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", audio},
    };
    *child = StartProgram({"wine", folder + "/solmeto.exe"}, settings.scratch, env, logPath);
    return AwaitWindow(child);
}

// Gives the window the X focus and presses Escape. Wine hands a key to the
// window it has made active itself, which it does once it reads the focus
// change, after the X server has made it: the key waits for the server to
// report the focus, then kFocusSettleMs for Wine to read it, and is held
// for kEscapeHoldMs, about three frames.
void PressEscapeUnderWine(Window window) {
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    Poll(kPlacementWaitMs, [&]() -> std::string {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == window ? "" : "not focused yet";
    });
    SleepMs(kFocusSettleMs);
    PressEscape(window, kEscapeHoldMs);
}

// The copy goes from the title into play on a click on 易しい and shows the
// swing while the button is held.
::testing::AssertionResult ClickIntoPlay(Window window, uint32_t sword) {
    if (::testing::AssertionResult pointed = Holds(PointAt(window, kEasyRowX, kEasyRowY)); !pointed) {
        return pointed;
    }
    SleepMs(kSteadyGapMs);
    PressButton();
    ::testing::AssertionResult playing =
        PollUntil(kWinePlayWaitMs, [&] { return CheckPlayShows(window, sword); });
    ReleaseButton();
    return playing;
}

// --- One copy from a Japanese folder with spaces, no window manager ---------------

class WineCopy : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ReleaseInputs();
        std::string folder;
        startReason = MakeGameFolder(kJapaneseFolder, Data::kStandIns, true, &folder);
        if (startReason.empty()) {
            startReason = StartUnderWine(&copy, folder);
        }
        gameFolder = folder;
    }
    static void TearDownTestSuite() {
        ReleaseInputs();
        EndGame(&copy);
    }
    // A test that ended the copy (Escape) leaves the next a fresh one, in
    // whichever order they run.
    void SetUp() override {
        if (startReason.empty() && HasEnded(&copy)) {
            startReason = StartUnderWine(&copy, gameFolder);
        }
        ASSERT_EQ(startReason, "") << "the copy shows no window";
        ASSERT_FALSE(HasEnded(&copy)) << "the copy has ended";
    }

    static Child copy;
    static std::string startReason;
    static std::string gameFolder;
};

Child WineCopy::copy;
std::string WineCopy::startReason;
std::string WineCopy::gameFolder;

TEST_F(WineCopy, IsNamedSolmetoWithWinesClass) {
    EXPECT_EQ(ReadWindowName(copy.window), kCaption);
    EXPECT_EQ(ReadWindowClass(copy.window), "solmeto.exe");
}

TEST_F(WineCopy, ClientAreaIs640x480AndCentred) {
    const std::string reason = Poll(kPlacementWaitMs, [] {
        const Placement placement = ReadPlacement(copy.window);
        if (placement.width == kGameWidthPx && placement.height == kGameHeightPx &&
            placement.x == kCentredXPx && placement.y >= kCentredYPx &&
            placement.y <= kCentredYPx + kMostCaptionOffsetPx) {
            return std::string();
        }
        return "the client is " + FormatInt(placement.width) + "x" + FormatInt(placement.height) + " at (" +
               FormatInt(placement.x) + "," + FormatInt(placement.y) + "), not 640x480 at (" +
               FormatInt(kCentredXPx) + "," + FormatInt(kCentredYPx) + ") or up to " +
               FormatInt(kMostCaptionOffsetPx) + " pixels lower";
    });
    EXPECT_EQ(reason, "");
}

TEST_F(WineCopy, ASecondStartEndsWithin3sWithStatus255AndTheFirstRuns) {
    Child second = StartProgram({"wine", gameFolder + "/solmeto.exe"}, settings.root,
                                {{"WINEPREFIX", winePrefix}, {"WINEDEBUG", "-all"}, {"LC_ALL", "C.UTF-8"},
                                 {"SDL_VIDEODRIVER", std::nullopt}});
    if (!WaitForEnd(&second, kSecondCopyWaitMs)) {
        StopChild(&second);
        FAIL() << "the second copy still runs after " << kSecondCopyWaitMs << " ms";
    }
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_TRUE(VisibleWindowsOf(second.pid).empty()) << "the second copy showed a window";
    ASSERT_FALSE(HasEnded(&copy)) << "the first copy has ended";
    const std::vector<Window> shown = VisibleWindowsOf(copy.pid);
    EXPECT_NE(std::find(shown.begin(), shown.end(), copy.window), shown.end())
        << "the first copy's window is no longer shown";
}

TEST_F(WineCopy, AClickOnEasyStartsPlayWithTheSwordSwinging) {
    EXPECT_TRUE(ClickIntoPlay(copy.window, kSwordSwinging));
}

TEST_F(WineCopy, EscapeEndsItWithStatus0) {
    PressEscapeUnderWine(copy.window);
    EXPECT_EQ(ExpectExit(&copy, 0, "Escape", kWineExitWaitMs), "");
    ReleaseInputs();
}

// --- A desktop at 200 % -------------------------------------------------------------------

// Sets the dots per inch Wine's programs read as they start (the user's
// LogPixels), or takes the setting away; "" or why not.
std::string SetWineDotsPerInch(int dpi) {
    std::vector<std::string> command = {"wine", "reg"};
    if (dpi > 0) {
        command.insert(command.end(), {"add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                                       "REG_DWORD", "/d", FormatInt(dpi), "/f"});
    } else {
        command.insert(command.end(), {"delete", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/f"});
    }
    Child reg = StartProgram(command, settings.scratch,
                             {{"WINEPREFIX", winePrefix}, {"WINEDEBUG", "-all"}, {"LC_ALL", "C.UTF-8"}});
    if (!WaitForEnd(&reg, kUnzipWaitMs)) {
        StopChild(&reg);
        return "wine reg did not end";
    }
    return reg.exitCode == 0 || dpi == 0 ? "" : "wine reg ended with status " + FormatInt(reg.exitCode);
}

// Starts a copy over the stand-ins, in a folder of this name, with Wine's
// LogPixels at dpi for its start, and waits for its window; "" or why not.
// LogPixels goes back to Wine's own once the copy has read it.
std::string StartAtDotsPerInch(int dpi, const std::string& name, Child* copy) {
    const std::string set = SetWineDotsPerInch(dpi);
    if (!set.empty()) {
        return set;
    }
    std::string folder;
    std::string started = MakeGameFolder(name, Data::kStandIns, true, &folder);
    if (started.empty()) {
        started = StartUnderWine(copy, folder);
    }
    SetWineDotsPerInch(0);
    return started;
}

// At 192 dots per inch (200 %) on a screen that holds it, the window opens
// at twice the picture, 1280 x 960, centred across, and the pointer is read
// through the picture's place: pointing at window pixel (200, 680), picture
// pixel (100, 340), puts the row box over picture rows 320..359, window rows
// 640..719, columns 0..599. Runs on a 2560 x 1600 screen of its own, in a
// prefix made on it and alone there, since every Wine program started
// meanwhile would read the setting too.
TEST(WineDenseDesktop, AtTwiceTheDotsTheWindowIs1280x960AndThePointerMapsThroughThePicture) {
    if (DisplayWidth(display, DefaultScreen(display)) < 2 * kGameWidthPx + 40) {
        GTEST_SKIP() << "the screen cannot hold the window at twice the picture";
    }
    ReleaseInputs();
    Child copy;
    ASSERT_EQ(StartAtDotsPerInch(192, "dense", &copy), "");
    [&] {
        const int screenWidth = DisplayWidth(display, DefaultScreen(display));
        const std::string placed = Poll(kPlacementWaitMs, [&] {
            const Placement placement = ReadPlacement(copy.window);
            if (placement.width == 2 * kGameWidthPx && placement.height == 2 * kGameHeightPx &&
                placement.x == (screenWidth - 2 * kGameWidthPx) / 2) {
                return std::string();
            }
            return "the client is " + FormatInt(placement.width) + "x" + FormatInt(placement.height) + " at (" +
                   FormatInt(placement.x) + "," + FormatInt(placement.y) + ")";
        });
        ASSERT_EQ(placed, "");
        ASSERT_EQ(PointAt(copy.window, 2 * kEasyRowX, 2 * kEasyRowY), "");
        EXPECT_EQ(Poll(kPointerWaitMs,
                       [&]() -> std::string {
                           std::string why;
                           const std::optional<Shot> shot = ReadShot(copy.window, {}, &why);
                           if (!shot) {
                               return why;
                           }
                           const Bounds grey = BoundsOf(*shot, {kGrey});
                           if (grey.left == 0 && grey.top == 640 && grey.right == 599 && grey.bottom == 719) {
                               return "";
                           }
                           return "grey spans " + Describe(grey) + ", not 0 640 599 719";
                       }),
                  "");
        PressEscapeUnderWine(copy.window);
        EXPECT_EQ(ExpectExit(&copy, 0, "Escape", kWineExitWaitMs), "");
    }();
    EndGame(&copy);
    ReleaseInputs();
}

// At each Windows scale (LogPixels), on the dense desktop's screen, which
// holds every window here: the window's client area is the picture at that
// scale, and the title screen in it is the 100 % frame shown by the sharp
// rule, within the filter's rounding (pixel for pixel at 200 %).
struct WineScale {
    int dotsPerInch;
    int width;   // the client area it opens at
    int height;
};

class WineDenseDesktopScales : public ::testing::TestWithParam<WineScale> {
protected:
    // The title screen at 100 %, with the pointer away from the rows.
    static const std::optional<Shot>& Frame() {
        static const std::optional<Shot> frame = [] {
            std::optional<Shot> shot;
            std::string folder;
            Child copy;
            if (MakeGameFolder("scale-100", Data::kStandIns, true, &folder).empty() &&
                StartUnderWine(&copy, folder).empty()) {
                MovePointerTo(copy.window, kGameWidthPx - 20, 20);
                std::string reason;
                shot = ReadSteadyShot(copy.window, &reason);
                PressEscapeUnderWine(copy.window);
                ExpectExit(&copy, 0, "Escape", kWineExitWaitMs);
            }
            EndGame(&copy);
            return shot;
        }();
        return frame;
    }
};

TEST_P(WineDenseDesktopScales, TheWindowTakesTheScaleAndShowsThePictureSharp) {
    const WineScale& scale = GetParam();
    ReleaseInputs();
    const std::optional<Shot>& frame = Frame();
    ASSERT_TRUE(frame.has_value() && frame->width == kGameWidthPx && frame->height == kGameHeightPx)
        << "no steady title screen at 100 %";
    Child copy;
    ASSERT_EQ(StartAtDotsPerInch(scale.dotsPerInch, "scale-" + FormatInt(scale.dotsPerInch), &copy), "");
    [&] {
        const std::string placed = Poll(kPlacementWaitMs, [&] {
            const Placement placement = ReadPlacement(copy.window);
            return placement.width == scale.width && placement.height == scale.height
                       ? std::string()
                       : "the client is " + FormatInt(placement.width) + "x" + FormatInt(placement.height);
        });
        ASSERT_EQ(placed, "");
        MovePointerTo(copy.window, scale.width - 20, 20);
        std::string reason;
        const std::optional<Shot> seen = ReadSteadyShot(copy.window, &reason);
        ASSERT_TRUE(seen.has_value()) << reason;
        const bool whole = scale.width % kGameWidthPx == 0;
        const Difference difference =
            Compare(*seen, SharpReference(*frame, scale.width, scale.height), whole ? 0 : kFilterTolerance);
        EXPECT_EQ(difference.beyond, 0) << "pixels off the reference; the largest difference of a channel is "
                                        << difference.largest;
        std::cout << "# Wine at " << scale.dotsPerInch << " dpi: " << scale.width << "x" << scale.height
                  << ", the largest difference from the reference " << difference.largest << "\n";
        PressEscapeUnderWine(copy.window);
        EXPECT_EQ(ExpectExit(&copy, 0, "Escape", kWineExitWaitMs), "");
    }();
    EndGame(&copy);
    ReleaseInputs();
}

INSTANTIATE_TEST_SUITE_P(Scales, WineDenseDesktopScales,
                         ::testing::Values(WineScale{120, 800, 600}, WineScale{144, 960, 720},
                                           WineScale{168, 1120, 840}, WineScale{192, 1280, 960},
                                           WineScale{240, 1600, 1200}),
                         [](const ::testing::TestParamInfo<WineScale>& info) {
                             return FormatInt(info.param.dotsPerInch) + "dpi";
                         });

// At 150 %, pointing where 易しい's row is drawn chooses 易しい, and the
// click there starts play.
TEST(WineDenseDesktop, At150PercentAClickDrawnOnEasyStartsPlay) {
    ReleaseInputs();
    Child copy;
    ASSERT_EQ(StartAtDotsPerInch(144, "scale-click", &copy), "");
    [&] {
        ASSERT_EQ(Poll(kPlacementWaitMs, [&] {
                      return ReadPlacement(copy.window).width == 960 ? std::string() : std::string("not 960 wide yet");
                  }),
                  "");
        ASSERT_EQ(PointAt(copy.window, kEasyRowX * 3 / 2, kEasyRowY * 3 / 2), "");
        EXPECT_EQ(Poll(kPointerWaitMs,
                       [&]() -> std::string {
                           std::string why;
                           const std::optional<Shot> picture = ReadPicture(copy.window, &why);
                           if (!picture) {
                               return why;
                           }
                           // Grey covers most of 易しい's row (its text the rest) and almost none of 普通's below.
                           const int easy = GreyPercentOfRowBox(*picture, 320);
                           const int normal = GreyPercentOfRowBox(*picture, 360);
                           return easy >= kChosenGreyPercent && normal <= kOtherGreyPercent ? ""
                                                            : "grey covers " + std::to_string(easy) + " % of 易しい's row, " +
                                                                  std::to_string(normal) + " % of 普通's";
                       }),
                  "");
        SleepMs(kSteadyGapMs);
        PressButton();
        EXPECT_TRUE(PollUntil(kWinePlayWaitMs, [&]() -> ::testing::AssertionResult {
            std::string why;
            const std::optional<Shot> picture = ReadPicture(copy.window, &why);
            return picture ? CheckPlayShows(*picture, kSwordSwinging) : ::testing::AssertionFailure() << why;
        }));
        ReleaseButton();
        PressEscapeUnderWine(copy.window);
        EXPECT_EQ(ExpectExit(&copy, 0, "Escape", kWineExitWaitMs), "");
    }();
    EndGame(&copy);
    ReleaseInputs();
}

// --- A start that cannot go on ---------------------------------------------------------

// The viewable windows captioned ソルメト, whichever process shows them.
void CollectCaptioned(Window window, std::vector<Window>* found) {
    XWindowAttributes attributes{};
    if (ReadWindowName(window) == kCaption &&
        RunWithoutXError([&] { XGetWindowAttributes(display, window, &attributes); }) &&
        attributes.map_state == IsViewable) {
        found->push_back(window);
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!RunWithoutXError([&] { XQueryTree(display, window, &root, &parent, &children, &count); })) {
        return;
    }
    std::vector<Window> below(children, children + (children != nullptr ? count : 0));
    if (children != nullptr) {
        XFree(children);
    }
    for (Window child : below) {
        CollectCaptioned(child, found);
    }
}

// The text of the message box Wine showed, from the line its msgbox channel
// writes as the box is set up (trace:msgbox:MSGBOX_OnInit L"..."), decoded
// from Wine's escapes to UTF-8; empty while there is none in the log.
std::string ReadBoxText(const std::string& logPath) {
    const std::string log = ReadFile(logPath);
    const std::string marker = "MSGBOX_OnInit L\"";
    const size_t start = log.find(marker);
    if (start == std::string::npos) {
        return "";
    }
    std::u32string text;
    for (size_t i = start + marker.size(); i < log.size() && log[i] != '"'; ++i) {
        if (log[i] != '\\' || i + 1 >= log.size()) {
            text += static_cast<unsigned char>(log[i]);
            continue;
        }
        // \n, \r, \t, \\ and \" as in C; any other character as four hex digits.
        const char escape = log[++i];
        if (std::isxdigit(static_cast<unsigned char>(escape)) && i + 3 < log.size()) {
            text += static_cast<char32_t>(std::stoul(log.substr(i, 4), nullptr, 16));
            i += 3;
        } else {
            text += escape == 'n' ? U'\n' : escape == 'r' ? U'\r' : escape == 't' ? U'\t' : static_cast<char32_t>(escape);
        }
    }
    std::string utf8;
    for (char32_t c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xc0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            utf8 += static_cast<char>(0xe0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            utf8 += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return utf8;
}

// One start that cannot go on, from the game's folder with the program's
// own environment changed by cmd's set (Wine itself keeps what it needs):
// one message box, captioned ソルメト, says in English that the game could
// not start, then exactly the line expected;
// once it is dismissed (Escape, as a box with one button takes
// it), the copy ends with -1.
void ExpectFailureBox(const std::string& name, const std::string& sets, const std::string& line) {
    ReleaseInputs();
    std::string folder;
    ASSERT_EQ(MakeGameFolder(name, Data::kStandIns, true, &folder), "");
    const std::string logPath = settings.scratch + "/" + name + ".log";
    std::filesystem::remove(logPath);
    Child copy = StartProgram({"wine", "cmd", "/c", sets + "solmeto.exe"}, folder,
                              {{"WINEPREFIX", winePrefix}, {"WINEDEBUG", "-all,trace+msgbox"}, {"LC_ALL", "C.UTF-8"}},
                              logPath);
    std::vector<Window> boxes;
    Poll(kFirstWindowWaitMs, [&]() -> std::string {
        boxes.clear();
        CollectCaptioned(DefaultRootWindow(display), &boxes);
        return boxes.empty() && !HasEnded(&copy) ? "no box yet" : "";
    });
    [&] {
        ASSERT_EQ(boxes.size(), 1u) << "not the one box";
        EXPECT_EQ(ReadBoxText(logPath), std::string("ソルメト could not start.\n\n") + line);
        PressEscapeUnderWine(boxes[0]);
        EXPECT_EQ(ExpectExit(&copy, 255, "the box dismissed", kWineExitWaitMs), "");
    }();
    StopChild(&copy);
    ReleaseInputs();
}

// SDL told to use a video driver that does not exist: the box gives SDL's reason.
TEST(WineStartFailure, OneMessageBoxSaysWhyThenTheCopyEndsWithStatus255) {
    ExpectFailureBox("failure", "set SDL_VIDEODRIVER=no-such-driver&& ",
                     "cannot open a window: no-such-driver not available");
}

// On Windows no DISPLAY is set: the box gives SDL's reason there too, and
// never speaks of a display variable Windows does not have.
TEST(WineStartFailure, WithoutDisplayTheBoxGivesSdlsReason) {
    ExpectFailureBox("failure-no-display", "set DISPLAY=&& set WAYLAND_DISPLAY=&& set SDL_VIDEODRIVER=no-such-driver&& ",
                     "cannot open a window: no-such-driver not available");
}

// --- A game folder that is not whole ----------------------------------------------

// The box a running copy shows over its window: the window captioned
// ソルメト other than the copy's own; 0 when none shows.
Window AwaitNoticeBox(Child* copy) {
    Window box = 0;
    Poll(kFirstWindowWaitMs, [&]() -> std::string {
        std::vector<Window> captioned;
        CollectCaptioned(DefaultRootWindow(display), &captioned);
        for (Window window : captioned) {
            if (window != copy->window) {
                box = window;
                return "";
            }
        }
        return HasEnded(copy) ? "" : "no box yet";
    });
    return box;
}

// The folder as Windows names it under Wine, whose drive Z: is the Unix root.
std::string WindowsFolder(const std::string& unixFolder) {
    std::string folder = "Z:" + unixFolder;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return folder;
}

// A folder without the game's files, and the language of the player's Windows.
struct Unwhole {
    std::string name;
    bool emptyData;      // DATA/ is there, with none of the ten files in it; else the program alone
    const char* locale;  // the locale Wine starts in
    const char* opening; // how the box's text begins
};

class WineUnwholeFolder : public ::testing::TestWithParam<Unwhole> {};

// One box, captioned ソルメト and in the player's language, names the folder
// looked in; after OK the game runs (the title screen's box follows the
// pointer over 易しい's row) and Escape ends it with 0.
TEST_P(WineUnwholeFolder, OneBoxNamesTheFolderThenTheGameRuns) {
    const Unwhole& unwhole = GetParam();
    ReleaseInputs();
    std::string folder;
    ASSERT_EQ(MakeGameFolder("unwhole-" + unwhole.name, Data::kNone, false, &folder), "");
    if (unwhole.emptyData) {
        std::filesystem::create_directories(folder + "/DATA");
    }
    const std::string logPath = settings.scratch + "/unwhole-" + unwhole.name + ".log";
    std::filesystem::remove(logPath);
    Child copy;
    ASSERT_EQ(StartUnderWine(&copy, folder, unwhole.locale, logPath), "");
    [&] {
        const Window box = AwaitNoticeBox(&copy);
        ASSERT_NE(box, 0u) << "no box";
        std::vector<Window> captioned;
        CollectCaptioned(DefaultRootWindow(display), &captioned);
        EXPECT_EQ(captioned.size(), 2u) << "more than the game's window and its one box";
        const std::string text = ReadBoxText(logPath);
        EXPECT_TRUE(text.starts_with(unwhole.opening)) << text;
        EXPECT_NE(text.find(WindowsFolder(folder) + "\\DATA\n"), std::string::npos) << text;
        PressEscapeUnderWine(box);
        ASSERT_EQ(PointAt(copy.window, kEasyRowX, kEasyRowY), "");
        EXPECT_TRUE(PollUntil(kAfterBoxWaitMs, [&] { return CheckBoxCoversRow(copy.window, 320); }))
            << "the title screen after the box";
        PressEscapeUnderWine(copy.window);
        EXPECT_EQ(ExpectExit(&copy, 0, "Escape", kWineExitWaitMs), "");
    }();
    EndGame(&copy);
    ReleaseInputs();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WineUnwholeFolder,
    ::testing::Values(Unwhole{"ProgramAloneInEnglish", false, "C.UTF-8", "The game's files were not found."},
                      Unwhole{"ProgramAloneInJapanese", false, "ja_JP.UTF-8", "ゲームのファイルが見つかりません。"},
                      Unwhole{"EmptyDataInEnglish", true, "en_US.UTF-8", "The game's files were not found."},
                      Unwhole{"EmptyDataInJapanese", true, "ja_JP.UTF-8", "ゲームのファイルが見つかりません。"}),
    [](const ::testing::TestParamInfo<Unwhole>& info) { return info.param.name; });

// The program's icon on its window (_NET_WM_ICON, which Wine fills from the
// window's icons) is the same from a folder whose program path passes 300
// characters as from a short one.
TEST(WineIcon, AProgramPathOf300CharactersKeepsTheIcon) {
    ReleaseInputs();
    std::string shortFolder;
    ASSERT_EQ(MakeGameFolder("icon", Data::kStandIns, true, &shortFolder), "");
    std::string longName = "icon-long";
    for (int part = 0; part < 3; ++part) {
        longName += "/" + std::string(100, static_cast<char>('a' + part));
    }
    std::string longFolder;
    ASSERT_EQ(MakeGameFolder(longName, Data::kStandIns, true, &longFolder), "");
    ASSERT_GE(WindowsFolder(longFolder + "/solmeto.exe").size(), 300u);
    std::vector<long> icons[2];
    const std::string folders[2] = {shortFolder, longFolder};
    for (int i = 0; i < 2; ++i) {
        Child copy;
        ASSERT_EQ(StartUnderWine(&copy, folders[i]), "") << folders[i];
        Poll(kPlacementWaitMs, [&]() -> std::string {
            icons[i] = ReadLongProperty(copy.window, "_NET_WM_ICON");
            return icons[i].empty() ? "no icon yet" : "";
        });
        PressEscapeUnderWine(copy.window);
        EXPECT_EQ(ExpectExit(&copy, 0, "Escape", kWineExitWaitMs), "");
        EndGame(&copy);
    }
    ASSERT_FALSE(icons[0].empty()) << "no icon from the short path";
    EXPECT_EQ(icons[1], icons[0]) << "the long path's icon (" << icons[1].size() << " words) is not the short path's ("
                                  << icons[0].size() << " words)";
    ReleaseInputs();
}

// --- A copy killed ---------------------------------------------------------------------

// Windows releases the lock of a copy that ends however it ends: the next
// start shows its window.
TEST(WineRestart, ANewCopyShowsItsWindowAfterTheFirstWasKilled) {
    ReleaseInputs();
    std::string folder;
    ASSERT_EQ(MakeGameFolder("killed", Data::kStandIns, true, &folder), "");
    Child killed;
    ASSERT_EQ(StartUnderWine(&killed, folder), "") << "the first copy";
    kill(killed.pid, SIGKILL);
    ASSERT_TRUE(WaitForEnd(&killed, kExitWaitMs)) << "the killed copy did not end";
    Child copy;
    ASSERT_EQ(StartUnderWine(&copy, folder), "") << "after SIGKILL";
    PressEscapeUnderWine(copy.window);
    EXPECT_EQ(ExpectExit(&copy, 0, "Escape (the copy started after SIGKILL)", kWineExitWaitMs), "");
    EndGame(&copy);
    ReleaseInputs();
}

// --- The release zip as a player unpacks it ----------------------------------------

// The zip unpacked into a folder named in Japanese with spaces, its
// swordsman and petals swapped for the stand-ins whose colours tell play
// apart, started from elsewhere: the title, play on a click on 易しい, the
// results once the five petals have fallen uncut (their texts are the
// first white drawn since play began), and Escape.
TEST(ReleaseZip, UnpackedIntoAJapaneseFolderItPlaysThroughToTheResults) {
    if (releaseZip.empty()) {
        GTEST_SKIP() << "no SOLMETO_RELEASE_ZIP to unpack";
    }
    ReleaseInputs();
    // A folder of its own each time, as a repeated run unpacks the zip again.
    static int unpackings = 0;
    const std::string unpacked = settings.scratch + "/ダウンロード 済み " + std::to_string(++unpackings);
    std::filesystem::create_directories(unpacked);
    Child unzip = StartProgram({"unzip", "-q", releaseZip, "-d", unpacked}, settings.scratch);
    ASSERT_TRUE(WaitForEnd(&unzip, kUnzipWaitMs) && unzip.exitCode == 0) << "unzip " << releaseZip;
    const std::string stem = std::filesystem::path(releaseZip).stem().string();
    const std::string folder = unpacked + "/" + stem;
    ASSERT_TRUE(std::filesystem::is_regular_file(folder + "/solmeto.exe")) << "no solmeto.exe in " << folder;
    // The README opens with UTF-8's byte-order mark, and its lines end as Windows' do.
    const std::string readme = ReadFile(folder + "/README.txt");
    EXPECT_TRUE(readme.starts_with("\xEF\xBB\xBF")) << "README.txt has no byte-order mark";
    long bareFeeds = 0;
    for (size_t i = 0; i < readme.size(); ++i) {
        bareFeeds += readme[i] == '\n' && (i == 0 || readme[i - 1] != '\r') ? 1 : 0;
    }
    EXPECT_EQ(bareFeeds, 0) << "README.txt has lines ending without CR";
    ASSERT_TRUE(MakeStandInData(folder));
    Child copy;
    ASSERT_EQ(StartUnderWine(&copy, folder), "");
    [&] {
        ASSERT_EQ(PointAt(copy.window, kEasyRowX, kEasyRowY), "");
        ASSERT_TRUE(PollUntil(kPointerWaitMs, [&] { return CheckBoxCoversRow(copy.window, 320); }))
            << "the title screen";
        ASSERT_TRUE(ClickIntoPlay(copy.window, kSwordSwinging)) << "play";
        MovePointerTo(copy.window, kEasyRowX, kEasyRowY);
        EXPECT_EQ(Poll(kResultsWaitMs,
                       [&]() -> std::string {
                           std::string why;
                           const std::optional<Shot> shot = ReadShot(copy.window, {}, &why);
                           if (!shot) {
                               return why;
                           }
                           return CountColours(*shot, {kWhite}) > 0 ? "" : "no results text yet";
                       }),
                  "")
            << "the results";
        KeepShot(copy.window, "windows-results");
        EXPECT_FALSE(HasEnded(&copy)) << "the copy ended";
        PressEscapeUnderWine(copy.window);
        EXPECT_EQ(ExpectExit(&copy, 0, "Escape", kWineExitWaitMs), "");
    }();
    EndGame(&copy);
    ReleaseInputs();
}

// --- The title screen against the Linux build's -------------------------------

// The Linux binary from the repository root and the Windows one from its own
// folder, both over the repository's DATA/ and the same face, with the
// pointer away from the rows: the same pixels.
TEST(TitlePicture, IsTheLinuxBuildsPixelForPixel) {
    if (linuxGame.empty()) {
        GTEST_SKIP() << "no --linux-game= to compare with";
    }
    ReleaseInputs();
    Child linux = StartProgram({linuxGame}, settings.root, {{"SDL_RENDER_DRIVER", "software"}});
    std::string reason = AwaitWindow(&linux);
    ASSERT_EQ(reason, "");
    MovePointerToScreen(kScreenWidthPx - 1, 0);
    const std::optional<Shot> linuxShot = ReadSteadyShot(linux.window, &reason);
    EndGame(&linux);
    ASSERT_TRUE(linuxShot.has_value()) << "the Linux build's title: " << reason;

    std::string folder;
    ASSERT_EQ(MakeGameFolder("title", Data::kRepository, true, &folder), "");
    Child windows;
    ASSERT_EQ(StartUnderWine(&windows, folder), "");
    MovePointerToScreen(kScreenWidthPx - 1, 0);
    const std::optional<Shot> windowsShot = ReadSteadyShot(windows.window, &reason);
    KeepShot(windows.window, "windows-title");
    EndGame(&windows);
    ASSERT_TRUE(windowsShot.has_value()) << "the Windows build's title: " << reason;

    ASSERT_EQ(linuxShot->width, windowsShot->width);
    ASSERT_EQ(linuxShot->height, windowsShot->height);
    long differing = 0;
    for (size_t i = 0; i < linuxShot->rgb.size(); ++i) {
        differing += linuxShot->rgb[i] != windowsShot->rgb[i] ? 1 : 0;
    }
    std::cout << "# title screen: " << differing << " of " << linuxShot->rgb.size()
              << " pixels differ from the Linux build's\n";
    if (differing > 0 && !settings.artifacts.empty()) {
        SavePpm(*linuxShot, settings.artifacts + "/title-linux.ppm");
        SavePpm(*windowsShot, settings.artifacts + "/title-windows.ppm");
    }
    EXPECT_EQ(differing, 0);
}

// --- Missing and spoilt files, no face ----------------------------------------------

struct Fault {
    std::string name;   // the test's name
    Data data;
    const char* asset;  // the file spoilt, or nullptr
    bool face;          // the face lies beside the program
};

std::vector<Fault> Faults() {
    std::vector<Fault> faults = {{"NoData", Data::kNone, nullptr, true},
                                 {"NoFace", Data::kStandIns, nullptr, false}};
    for (const char* asset : kAssets) {
        std::string name = std::string("Spoilt_") + asset;
        std::replace(name.begin(), name.end(), '.', '_');
        faults.push_back({name, Data::kRepository, asset, true});
    }
    return faults;
}

class WineFaults : public ::testing::TestWithParam<Fault> {};

// Each copy opens its window, goes into play on a click, keeps running for
// kPlayRunMs and ends on Escape with status 0.
TEST_P(WineFaults, TheCopyPlaysOnAndEndsCleanly) {
    const Fault& fault = GetParam();
    ReleaseInputs();
    std::string folder;
    ASSERT_EQ(MakeGameFolder("fault-" + fault.name, fault.data, fault.face, &folder), "");
    if (fault.asset != nullptr) {
        WriteFile(folder + "/DATA/" + fault.asset, MakeJunk(kJunkBytes));
    }
    Child copy;
    ASSERT_EQ(StartUnderWine(&copy, folder), "");
    if (fault.data == Data::kNone) {
        const Window box = AwaitNoticeBox(&copy);
        ASSERT_NE(box, 0u) << "no box saying the game's files are missing";
        PressEscapeUnderWine(box);
    }
    if (fault.data == Data::kStandIns) {
        EXPECT_TRUE(ClickIntoPlay(copy.window, kSwordSwinging));
    } else {
        ASSERT_EQ(PointAt(copy.window, kEasyRowX, kEasyRowY), "");
        Click();
    }
    SleepMs(kPlayRunMs);
    EXPECT_FALSE(HasEnded(&copy)) << "the copy ended with status " << copy.exitCode;
    if (!fault.face) {
        const std::optional<Shot> shot = ReadShot(copy.window);
        ASSERT_TRUE(shot.has_value());
        EXPECT_EQ(CountColours(*shot, {kWhite, kYellow}), 0) << "text drawn without a face";
    }
    PressEscapeUnderWine(copy.window);
    EXPECT_EQ(ExpectExit(&copy, 0, "Escape", kWineExitWaitMs), "");
    ReleaseInputs();
}

INSTANTIATE_TEST_SUITE_P(Assets, WineFaults, ::testing::ValuesIn(Faults()),
                         [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

// --- The close box, under openbox -------------------------------------------------------

TEST(WineUnderOpenbox, TheCloseBoxEndsItWithStatus0) {
    const std::string noWm = NeedOpenbox();
    if (!noWm.empty()) {
        GTEST_SKIP() << noWm;
    }
    std::string folder;
    ASSERT_EQ(MakeGameFolder("close-box", Data::kStandIns, true, &folder), "");
    Child copy;
    ASSERT_EQ(StartUnderWine(&copy, folder), "");
    AskToClose(copy.window);
    EXPECT_EQ(ExpectExit(&copy, 0, "the close box", kWineExitWaitMs), "");
}

// Starts Wine's desktop process on this program's display before any test
// counts the seconds a copy takes to show: one copy, given
// kFirstWindowWaitMs, then ended.
class WineDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        std::string folder;
        if (!MakeGameFolder("warm-up", Data::kRepository, false, &folder).empty()) {
            return;
        }
        const int64_t started = ReadClockMs();
        const std::string audio = settings.scratch + "/audio-warm-up.raw";
        Child copy = StartProgram({"wine", folder + "/solmeto.exe"}, settings.scratch,
                                  {{"WINEPREFIX", winePrefix}, {"WINEDEBUG", "-all"}, {"LC_ALL", "C.UTF-8"},
                                   {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_RENDER_DRIVER", "software"},
                                   {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio}});
        const std::string reason = Poll(kFirstWindowWaitMs, [&]() -> std::string {
            if (HasEnded(&copy)) {
                return "it ended";
            }
            const std::vector<Window> shown = VisibleWindowsOf(copy.pid);
            return shown.empty() ? "no window yet" : "";
        });
        std::cout << "# Wine's desktop on this display: the first copy's window "
                  << (reason.empty() ? "after " + FormatInt(static_cast<int>(ReadClockMs() - started)) + " ms"
                                     : "never: " + reason)
                  << "\n";
        EndGame(&copy);
    }
};

// Waits for the root's _NET_ACTIVE_WINDOW to become (or stop being) window.
std::string AwaitActive(Window window, bool active) {
    return Poll(kActiveWaitMs, [&]() -> std::string {
        const Window now = ReadActiveWindow();
        if ((now == window) == active) {
            return "";
        }
        return "the active window is " + std::to_string(now) + (active ? ", not the game's " : ", still the game's ") +
               std::to_string(window);
    });
}

// The running copy minimised, a second start brings its window back to the
// front and active while the second ends with -1.
TEST(WineUnderOpenbox, ASecondStartBringsTheMinimisedWindowBack) {
    const std::string noWm = NeedOpenbox();
    if (!noWm.empty()) {
        GTEST_SKIP() << noWm;
    }
    ReleaseInputs();
    std::string folder;
    ASSERT_EQ(MakeGameFolder("raise", Data::kStandIns, true, &folder), "");
    Child first;
    ASSERT_EQ(StartUnderWine(&first, folder), "");
    [&] {
        ASSERT_EQ(AwaitActive(first.window, true), "") << "the new window is not active";
        // Wine may take the window back from a request that comes while it
        // settles its activation, as on a busy machine: asked again now and
        // then, as a player would, with time between to settle.
        // Now and then, with every core busy, Wine keeps the window active
        // through every request; what this test asks of the game then
        // cannot be asked, and it says so rather than failing the game.
        int64_t askedMs = 0;
        const std::string minimised = Poll(kMinimiseWaitMs, [&]() -> std::string {
            if (ReadActiveWindow() != first.window) {
                return "";
            }
            if (ReadClockMs() - askedMs >= kMinimiseAgainMs) {
                Minimise(first.window);
                askedMs = ReadClockMs();
            }
            return "the game's window " + std::to_string(first.window) + " is still active";
        });
        if (!minimised.empty()) {
            GTEST_SKIP() << "Wine kept the window active through " << kMinimiseWaitMs / kMinimiseAgainMs
                         << " minimise requests: " << minimised;
        }
        Child second = StartProgram({"wine", folder + "/solmeto.exe"}, settings.scratch,
                                    {{"WINEPREFIX", winePrefix}, {"WINEDEBUG", "-all"}, {"LC_ALL", "C.UTF-8"},
                                     {"SDL_VIDEODRIVER", std::nullopt}});
        const bool ended = WaitForEnd(&second, kSecondCopyWaitMs);
        StopChild(&second);
        ASSERT_TRUE(ended) << "the second copy still runs after " << kSecondCopyWaitMs << " ms";
        EXPECT_EQ(second.exitCode, 255);
        EXPECT_EQ(AwaitActive(first.window, true), "");
        EXPECT_FALSE(HasEnded(&first)) << "the first copy ended";
    }();
    EndGame(&first);
}

// Reads this program's own settings beside those e2e.cpp's main reads.
struct WineSettings {
    WineSettings() {
        if (const char* prefix = std::getenv("SOLMETO_WINE_PREFIX")) {
            winePrefix = prefix;
        }
        if (const char* face = std::getenv("SOLMETO_BUNDLED_FACE")) {
            bundledFace = face;
        }
        if (const char* zip = std::getenv("SOLMETO_RELEASE_ZIP")) {
            releaseZip = zip;
        }
        if (const char* game = std::getenv("SOLMETO_LINUX_GAME")) {
            linuxGame = game;
        }
        ::testing::AddGlobalTestEnvironment(new WineDesktop);
    }
} wineSettings;

}  // namespace
