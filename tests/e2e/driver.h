// Driving programs on an X display from outside, as a player would: the
// settings of the run (the binary, the repository, the scratch folder),
// starting and ending child programs with their own working folder and
// environment, finding a copy's window, pressing and moving through XTest,
// reading window facts and pixels back through the visual's colour masks,
// and whether openbox runs. The end-to-end tests and the latency probe share
// it; it knows nothing of GoogleTest.
//
// A program opens one connection to its display with OpenDriverDisplay,
// which every helper here uses.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

// --- The run ----------------------------------------------------------------

struct E2eSettings {
    std::string game;      // the binary (or the installed launcher) to start
    std::string root;      // the repository: its DATA/ and tests/no_fonts.conf
    std::string launcher;  // the installed launcher, for the installed-game tests
    std::string scratch;   // this run's own folder, removed at the end
    std::string runtime;   // scratch/runtime: XDG_RUNTIME_DIR of every copy
    std::string artifacts; // E2E_ARTIFACTS: where screenshots are kept, or empty
    std::string shots;     // --shots=: where the screenshot run writes its pictures
};

inline E2eSettings settings;
inline Display* display = nullptr;

constexpr int kScreenWidthPx = 1024;
constexpr int kScreenHeightPx = 768;
constexpr int kGameWidthPx = 640;
constexpr int kGameHeightPx = 480;
constexpr int kPollEveryMs = 50;
// For a copy's window to show: generous, as a loaded machine may take
// seconds, and a copy that ends without one is noticed at once.
constexpr int kWindowWaitMs = 10000;
constexpr int kExitWaitMs = 3000;    // for a copy to end once told to
constexpr int kSteadyWaitMs = 5000;  // for the title screen to stop changing
constexpr int kSteadyGapMs = 300;    // between two reads that must agree

void SleepMs(int ms);
int64_t ReadClockMs();  // a steady clock

// Tries check every kPollEveryMs until it gives no reason against, or until a
// try begun after ms have passed fails too; then the last reason ("" once it
// held).
std::string Poll(int ms, const std::function<std::string()>& check,
                 std::source_location where = std::source_location::current());

// --- How long the waits took --------------------------------------------------

// Every timed wait notes, by the place it was asked for, its bound and how
// long it took, so that a run on a busy machine shows the margin each bound
// leaves. ReportWaits prints them (and writes them to waits-PID.txt in
// E2E_ARTIFACTS, when it is set).
void NoteWait(const std::source_location& where, int boundMs, int64_t tookMs, bool held);
void ReportWaits();

// --- Copies of the game and other programs ----------------------------------

// A change to a child's environment: a value to set, or none to unset.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
};

struct Child {
    pid_t pid = -1;
    bool ended = false;
    int exitCode = -1;   // the status it ended with; 128 + N when killed by signal N
    Window window = 0;   // its visible window, once found
};

// Starts command (a program's path and its arguments) in dir with the
// changes to this program's environment, its output appended to logPath
// (scratch/game.log when empty).
Child StartProgram(const std::vector<std::string>& command, const std::string& dir,
                   const std::vector<EnvChange>& env = {}, const std::string& logPath = "");
Child StartGame(const std::string& dir, const std::vector<EnvChange>& env = {},
                const std::string& logPath = "");

// True once the child has ended (and reaps it, setting exitCode).
bool HasEnded(Child* child);
// Waits up to ms for the child to end.
bool WaitForEnd(Child* child, int ms, std::source_location where = std::source_location::current());
// TERM, then KILL; reaps it.
void StopChild(Child* child);

// The visible window of class solmeto that the process with this id owns, or
// 0; gives up after kWindowWaitMs, or as soon as the child has ended.
Window FindWindow(Child* child, std::source_location where = std::source_location::current());
// Starts a copy in dir and waits for its window; the reason it has none, or "".
std::string StartWithWindow(Child* child, const std::string& dir,
                            const std::vector<EnvChange>& env = {}, const std::string& logPath = "");
// Waits for the window of a child just started; the reason it has none (and
// it is stopped then), or "".
std::string AwaitWindow(Child* child);
// Every visible window of class solmeto owned by the process.
std::vector<Window> VisibleWindowsOf(pid_t pid);
// Runs what may fail on a window that has gone; true when no X error came.
bool RunWithoutXError(const std::function<void()>& request);

// The child ends within ms with status code; "" or why not.
std::string ExpectExit(Child* child, int code, const std::string& after, int ms = kExitWaitMs,
                       std::source_location where = std::source_location::current());
// Ends a copy a test left running: Escape first, then TERM.
void EndGame(Child* child);

std::string ReadFile(const std::string& path);
// The text without its trailing line ends, as the shell's $(...) gives it.
std::string WithoutTrailingNewlines(std::string text);
void WriteFile(const std::string& path, const std::string& bytes);

// --- Input through XTest ------------------------------------------------------

void MovePointerTo(Window window, int x, int y);  // client coordinates
void MovePointerToScreen(int x, int y);
// Moves the pointer and waits for the window to see it at (seenX, seenY).
std::string PointAt(Window window, int x, int y);
std::string PointAtScreen(Window window, int x, int y, int seenX, int seenY);
void PressButton();
void ReleaseButton();
void Click();  // press, 50 ms, release
// Gives the window the keyboard focus, then presses Escape, waits holdMs
// and lets it go.
void PressEscape(Window window, int holdMs = 0);
// Lets go of the left button and Escape, should a release have gone astray.
void ReleaseInputs();

struct PointerState {
    int x = 0;
    int y = 0;
    bool leftHeld = false;
    bool onScreen = false;
};
PointerState ReadPointer(Window window);

// --- Window facts ---------------------------------------------------------------

struct Placement {
    int x = 0;  // the client's top-left on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};
Placement ReadPlacement(Window window);
std::string ReadWindowName(Window window);
std::string ReadWindowClass(Window window);  // WM_CLASS's class part
// A 32-bit property as numbers (CARDINAL, WINDOW or ATOM); empty when unset.
std::vector<long> ReadLongProperty(Window window, const char* name);
Window ReadActiveWindow();
// _NET_CLOSE_WINDOW to the root, as a task bar sends it.
void AskToClose(Window window);
void Minimise(Window window);

// --- Pixels -----------------------------------------------------------------------

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;  // 0: to the window's right edge
    int height = 0;
};

struct Shot {
    int left = 0;  // where the area lies in the window
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row from the top

    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y - top) * width + (x - left)]; }
};

// The smallest box holding every pixel of some colours, in window
// coordinates, and how many there are; -1s and 0 for none.
struct Bounds {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    long count = 0;
};
std::string Describe(const Bounds& bounds);

// The pixels of the area of a viewable window (or the root); nullopt when the
// server cannot give them. reason says why.
std::optional<Shot> ReadShot(Window window, Area area = {}, std::string* reason = nullptr);
// The whole window read twice, kSteadyGapMs apart, until both agree within
// kSteadyWaitMs; the reason it would not hold still otherwise.
std::optional<Shot> ReadSteadyShot(Window window, std::string* reason);
// The picture as the game shows it in a client area of width x height from
// its 640 x 480 frame: copied nearest-neighbour to the next whole multiple
// of its size above, then filtered linearly down to the area (each pixel the
// mean of the four nearest its centre, weighted by distance).
Shot SharpReference(const Shot& frame, int width, int height);
// The largest difference of one colour channel between two shots of one
// size, and how many pixels differ by more than tolerance.
struct Difference {
    int largest = 0;
    long beyond = 0;
};
Difference Compare(const Shot& seen, const Shot& reference, int tolerance);
// How far SDL's linear filter may round a colour channel away from the
// reference's exact weights: 5 levels at most seen, on the software renderer.
constexpr int kFilterTolerance = 6;
long CountColours(const Shot& shot, const std::vector<uint32_t>& colours);
long CountOtherColours(const Shot& shot, const std::vector<uint32_t>& colours);
Bounds BoundsOf(const Shot& shot, const std::vector<uint32_t>& colours);
std::string FormatRgb(uint32_t rgb);
// A binary PPM into E2E_ARTIFACTS, when it is set.
void KeepShot(Window window, const std::string& name);
bool SavePpm(const Shot& shot, const std::string& path);

// --- A window manager -------------------------------------------------------------

// The checks that need a window manager run on a display of their own with
// openbox already up (tests/with_xvfb.sh --wm): "" when it is, or why not.
// The others need none, and run where there is none.
std::string NeedOpenbox();
bool HasOpenboxNamedItself();

// --- The connection -----------------------------------------------------------------

// Opens the display named by DISPLAY for every helper, notes X errors rather
// than dying of them, and paints the root a colour the game never draws;
// false when there is no display.
bool OpenDriverDisplay();
// Stops every child started here that is still running.
void StopLiveChildren();
