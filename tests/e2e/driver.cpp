// The driving machinery shared by the end-to-end tests and the latency probe
// (see driver.h): the one display connection and its error handling, the
// children started and their clean-up, XTest input, window facts and pixels.
#include "tests/e2e/driver.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace {

constexpr int kStopWaitMs = 2000;      // for a process to end after TERM, then KILL
constexpr int kPointerSeenWaitMs = 1000;  // for a window to see the pointer moved

constexpr int kClickHoldMs = 50;
constexpr int kFirstFrameWaitMs = 2000;  // for a copy to draw its first frame
// The root's colour: whatever a window leaves undrawn shows it, and it is
// none of the colours the game or the stand-ins draw.
constexpr unsigned long kRootPixel = 0x406080;

// Set by NoteXError and read only by RunWithoutXError, which clears it before and after each
// request, so outside such a call its value means nothing.
bool xErrorSeen = false;
// The pids forked and not yet reaped: StartProgram adds them, HasEnded takes them out through
// ForgetChild, and StopLiveChildren ends whatever is left.
std::vector<pid_t> liveChildren;

// Windows come and go while the tests look at them: an error is noted, not fatal.
int NoteXError(Display*, XErrorEvent*) {
    // Returning at all is what keeps the tests running: Xlib's default handler prints the error
    // and exits the process. Xlib ignores the value returned.
    xErrorSeen = true;
    return 0;
}

// False asks the server to create the atom if nobody has yet, so a property that no program ever
// set can still be asked for; it simply reads as absent.
Atom GetAtom(const char* name) { return XInternAtom(display, name, False); }


// Called once the pid has been reaped. From then on the kernel may give the number to another
// process, so it must not stay in a list of pids to signal.
void ForgetChild(pid_t pid) {
    liveChildren.erase(std::remove(liveChildren.begin(), liveChildren.end(), pid),
                       liveChildren.end());
}

// The match ignores case and accepts the word anywhere in the class, so "Solmeto" and
// "solmeto-test" both pass. A window without a class gives an empty name and fails. The lambda
// takes unsigned char because tolower is undefined for negative values.
bool HasSolmetoClass(Window window) {
    std::string name = ReadWindowClass(window);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("solmeto") != std::string::npos;
}

// The windows below window that the process owns: those of class solmeto
// that are viewable, or every one.
void CollectWindowsOf(Window window, pid_t pid, bool visibleOnly, std::vector<Window>* found) {
    // The whole tree is walked, not just the root's children, because a window manager may put a
    // program's window inside a frame of its own. A window without the pid property is not
    // collected, but the windows below it are still visited.
    const std::vector<long> owner = ReadLongProperty(window, "_NET_WM_PID");
    if (!owner.empty() && owner[0] == pid) {
        XWindowAttributes attributes;
        // The order matters: the attributes are uninitialised until XGetWindowAttributes succeeds,
        // so map_state may be read only after RunWithoutXError has returned true.
        if (!visibleOnly || (HasSolmetoClass(window) &&
                             RunWithoutXError([&] { XGetWindowAttributes(display, window, &attributes); }) &&
                             attributes.map_state == IsViewable)) {
            found->push_back(window);
        }
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A window can vanish between being listed and being asked about. Its subtree then counts as
    // empty and the walk goes on with its siblings.
    if (!RunWithoutXError([&] { XQueryTree(display, window, &rootReturn, &parent, &children, &count); })) {
        count = 0;
    }
    // The list is copied so that Xlib's memory can be freed before the recursion. With a null list
    // the length added is 0, which gives an empty vector.
    std::vector<Window> below(children, children + (children != nullptr ? count : 0));
    if (children != nullptr) {
        XFree(children);
    }
    for (Window child : below) {
        CollectWindowsOf(child, pid, visibleOnly, found);
    }
}

// Each window the process owns, with its class and whether it is shown.
std::string DescribeWindowsOf(pid_t pid) {
    // Asks for every window, not only the visible ones, so that a failure message can show a
    // window that has the wrong class or was never mapped.
    std::vector<Window> owned;
    CollectWindowsOf(DefaultRootWindow(display), pid, false, &owned);
    std::string text;
    for (Window window : owned) {
        // Zeroed because the request below may fail: a window that has just gone then has
        // map_state 0 and is described as "unmapped".
        XWindowAttributes attributes{};
        RunWithoutXError([&] { XGetWindowAttributes(display, window, &attributes); });
        // Indexed by map_state, where X defines IsUnmapped as 0, IsUnviewable as 1 and IsViewable
        // as 2. The clamp below keeps the index inside the array.
        const char* const states[] = {"unmapped", "unviewable", "viewable"};
        text += " " + std::to_string(window) + " (class '" + ReadWindowClass(window) + "', " +
                states[std::clamp(attributes.map_state, 0, 2)] + ")";
    }
    return owned.empty() ? " none" : text;
}

// A channel's place in a pixel value.
struct Channel {
    unsigned long mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;
};

// Counts the zero bits below the mask, then the run of ones. The mask 0xF800 gives shift 11 and 5
// bits; 0xFF00 gives shift 8 and 8 bits. A zero mask gives 0 bits, which ReadShot refuses.
Channel FindChannel(unsigned long mask) {
    Channel channel{mask, 0, 0};
    while (mask != 0 && (mask & 1ul) == 0) {
        mask >>= 1;
        channel.shift++;
    }
    while ((mask & 1ul) != 0) {
        mask >>= 1;
        channel.bits++;
    }
    return channel;
}

// The channel's field of the pixel scaled to 0..255.
uint32_t ScaleLevel(const Channel& channel, unsigned long pixel) {
    const unsigned long field = (pixel & channel.mask) >> channel.shift;
    if (channel.bits == 8) {
        return static_cast<uint32_t>(field);
    }
    // Adding half of top rounds to the nearest level instead of down. For 5 bits top is 31, so
    // field 16 becomes (4080 + 15) / 31 = 132 and field 31 becomes 255. With 0 bits this would
    // divide by zero, so the caller must rule that out first.
    const unsigned long top = (1ul << channel.bits) - 1ul;
    return static_cast<uint32_t>((field * 255ul + top / 2ul) / top);
}

}  // namespace

// X errors arrive later than the requests that cause them. The first XSync brings in errors of
// earlier requests, so they are not blamed on this one; the second waits until the server has
// answered for this one. Calls must not be nested: an inner call clears the flag the outer one
// relies on.
bool RunWithoutXError(const std::function<void()>& request) {
    XSync(display, False);
    xErrorSeen = false;
    request();
    XSync(display, False);
    const bool clean = !xErrorSeen;
    xErrorSeen = false;
    return clean;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The steady clock does not jump when the system time is set, so differences between two readings
// can be trusted; a single reading has no meaning as a time of day.
int64_t ReadClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Repeats check until it returns an empty string, which means success, or the time is up, and then
// returns the last reason. The check runs at least once even with ms 0, and the whole call can
// take longer than ms by the length of the last look.
std::string Poll(int ms, const std::function<std::string()>& check, std::source_location where) {
    const int64_t started = ReadClockMs();
    const int64_t until = started + ms;
    while (true) {
        // The last look begins after the time is up, however long the
        // looks before it took on a busy machine.
        const bool last = ReadClockMs() >= until;
        std::string reason = check();
        if (reason.empty() || last) {
            // A check that passes on the last look counts as held, so the longest time reported
            // for a place can exceed its bound.
            NoteWait(where, ms, ReadClockMs() - started, reason.empty());
            return reason;
        }
        SleepMs(kPollEveryMs);
    }
}

// --- How long the waits took ---------------------------------------------------

namespace {

struct WaitRecord {
    // The largest bound used at this place, since one line may wait with different bounds.
    int boundMs = 0;
    int held = 0;          // times it held in time
    int missed = 0;        // times it did not
    int64_t longestMs = 0; // of those that held
};
std::map<std::string, WaitRecord> waits;  // by "file:line"

}  // namespace

void NoteWait(const std::source_location& where, int boundMs, int64_t tookMs, bool held) {
    const std::string file = where.file_name();
    const size_t tests = file.rfind("tests/");
    WaitRecord& record = waits[(tests == std::string::npos ? file : file.substr(tests)) + ":" +
                               std::to_string(where.line())];
    record.boundMs = std::max(record.boundMs, boundMs);
    if (held) {
        record.held += 1;
        // Only waits that held count here. One that missed would just show its own bound and hide
        // how close the successful ones came.
        record.longestMs = std::max(record.longestMs, tookMs);
    } else {
        record.missed += 1;
    }
}

void ReportWaits() {
    std::ostringstream text;
    for (const auto& [place, record] : waits) {
        text << "# wait " << place << ": bound " << record.boundMs << " ms, longest " << record.longestMs
             << " ms of " << record.held << " in time, " << record.missed << " not\n";
    }
    std::cout << text.str();
    if (!settings.artifacts.empty()) {
        std::filesystem::create_directories(settings.artifacts);
        // The pid in the name lets several test processes share one artifacts directory without
        // overwriting each other's report.
        std::ofstream(settings.artifacts + "/waits-" + std::to_string(getpid()) + ".txt") << text.str();
    }
}

// --- Copies of the game ---------------------------------------------------------

Child StartProgram(const std::vector<std::string>& command, const std::string& dir,
                   const std::vector<EnvChange>& env, const std::string& logPath) {
    const std::string log = logPath.empty() ? settings.scratch + "/game.log" : logPath;
    Child child;
    // fork copies any unwritten output into the child, so the buffer is emptied first.
    std::cout.flush();
    child.pid = fork();
    if (child.pid == 0) {
        // A copy must not outlive the tests if they die.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Opened before chdir, so a relative log path is taken from the tests' own directory and
        // not from dir. O_APPEND lets several copies write to one log without overwriting each
        // other.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out < 0 || chdir(dir.c_str()) != 0) {
            // _exit skips the exit handlers and stream flushing that the child inherited from the
            // tests. 127 is the status a shell uses for a command it cannot run.
            _exit(127);
        }
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        close(out);
        for (const EnvChange& change : env) {
            // A change without a value removes the variable, which differs from setting it to an
            // empty string.
            if (change.value) {
                setenv(change.name.c_str(), change.value->c_str(), 1);
            } else {
                unsetenv(change.name.c_str());
            }
        }
        std::vector<char*> arguments;
        for (const std::string& part : command) {
            arguments.push_back(const_cast<char*>(part.c_str()));
        }
        // execvp finds the end of the arguments by this null. The pointers refer into command,
        // which must stay unchanged until the exec.
        arguments.push_back(nullptr);
        // This runs after chdir and the environment changes: a relative path with a slash is taken
        // from dir, and a bare name is searched for in the PATH that env left. It returns only on
        // failure.
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    if (child.pid > 0) {
        liveChildren.push_back(child.pid);
    } else {
        // When fork fails the pid is -1. Marking the child as ended keeps HasEnded from calling
        // waitpid with -1, which would reap any child of the tests.
        child.ended = true;
    }
    return child;
}

Child StartGame(const std::string& dir, const std::vector<EnvChange>& env,
                const std::string& logPath) {
    return StartProgram({settings.game}, dir, env, logPath);
}

bool HasEnded(Child* child) {
    if (child->ended) {
        return true;
    }
    int waitStatus = 0;
    // With WNOHANG waitpid returns 0 while the process runs. Success reaps it, which can happen
    // only once, so the result is stored and later calls return early above.
    if (waitpid(child->pid, &waitStatus, WNOHANG) != child->pid) {
        return false;
    }
    child->ended = true;
    // Follows the shell's convention for signals: an exit with 3 gives 3, a death by SIGKILL (9)
    // gives 137.
    child->exitCode = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    ForgetChild(child->pid);
    return true;
}

// Looks five times as often as Poll does, so the time noted is closer to the moment of the exit.
// On success exitCode is set, because HasEnded has reaped the process.
bool WaitForEnd(Child* child, int ms, std::source_location where) {
    const int64_t started = ReadClockMs();
    const int64_t until = started + ms;
    while (!HasEnded(child)) {
        if (ReadClockMs() >= until) {
            NoteWait(where, ms, ReadClockMs() - started, false);
            return false;
        }
        SleepMs(kPollEveryMs / 5);
    }
    NoteWait(where, ms, ReadClockMs() - started, true);
    return true;
}

void StopChild(Child* child) {
    // The pid test matters: kill with 0 would signal the tests' whole process group, and with -1
    // every process the user may signal. HasEnded comes before kill so that a pid already reaped,
    // and perhaps reused, gets no signal.
    if (child->pid <= 0 || HasEnded(child)) {
        return;
    }
    kill(child->pid, SIGTERM);
    // A process that ignores TERM costs up to 2000 ms here and up to 2000 ms more after KILL,
    // about 4 seconds in all.
    if (!WaitForEnd(child, kStopWaitMs)) {
        kill(child->pid, SIGKILL);
        WaitForEnd(child, kStopWaitMs);
    }
}

std::vector<Window> VisibleWindowsOf(pid_t pid) {
    std::vector<Window> found;
    CollectWindowsOf(DefaultRootWindow(display), pid, true, &found);
    return found;
}

Window FindWindow(Child* child, std::source_location where) {
    const int64_t started = ReadClockMs();
    const int64_t until = started + kWindowWaitMs;
    while (true) {
        const bool last = ReadClockMs() >= until;  // as Poll: the last look begins after the time is up
        const std::vector<Window> found = VisibleWindowsOf(child->pid);
        if (!found.empty()) {
            // Kept for EndGame, which sends Escape to this window. If several are visible the
            // first one found is taken, a parent before the windows inside it.
            child->window = found[0];
            NoteWait(where, kWindowWaitMs, ReadClockMs() - started, true);
            return found[0];
        }
        // A process that has ended will not show a window any more, so the rest of the time is not
        // waited out.
        if (HasEnded(child) || last) {
            NoteWait(where, kWindowWaitMs, ReadClockMs() - started, false);
            return 0;
        }
        SleepMs(kPollEveryMs);
    }
}

std::string StartWithWindow(Child* child, const std::string& dir, const std::vector<EnvChange>& env,
                            const std::string& logPath) {
    *child = StartGame(dir, env, logPath);
    return AwaitWindow(child);
}

std::string AwaitWindow(Child* child) {
    if (FindWindow(child) != 0) {
        // A window just mapped shows the root's colour until the game
        // presents its first frame, which it does only once it has the
        // focus; input sent before then may find it still starting.
        Poll(kFirstFrameWaitMs, [&]() -> std::string {
            // One pixel of another colour is enough to count as a frame. A window that cannot be
            // read yet counts as having none.
            const std::optional<Shot> shot = ReadShot(child->window);
            if (shot && CountOtherColours(*shot, {static_cast<uint32_t>(kRootPixel)}) > 0) {
                return "";
            }
            return "no frame yet";
        });
        // The result of the Poll above is deliberately unused here: a window that still shows only
        // the root's colour after 2000 ms counts as started, and the test's own checks judge its
        // picture.
        return "";
    }
    std::string reason;
    // FindWindow may have run out of time just as the process was ending. The extra 200 ms lets
    // the message give the exit status instead of a missing window.
    if (HasEnded(child) || WaitForEnd(child, 200)) {
        reason = "the game ended with status " + std::to_string(child->exitCode) +
                 " before showing a window";
    } else {
        reason = "no visible window of class solmeto within " + std::to_string(kWindowWaitMs) +
                 " ms; its windows:" + DescribeWindowsOf(child->pid);
    }
    // Must come after the reason is built, since the description of the windows needs the process
    // alive.
    StopChild(child);
    return reason;
}

// Returns an empty string when the child ends in time with the given code. A late child is
// stopped, so it cannot disturb the next test. Death by a signal shows as 128 plus its number: a
// crash with SIGSEGV (11) reads as status 139.
std::string ExpectExit(Child* child, int code, const std::string& after, int ms, std::source_location where) {
    if (!WaitForEnd(child, ms, where)) {
        StopChild(child);
        return "still running " + std::to_string(ms) + " ms after " + after;
    }
    if (child->exitCode != code) {
        return "ended with status " + std::to_string(child->exitCode) + " after " + after + ", not " +
               std::to_string(code);
    }
    return "";
}

void EndGame(Child* child) {
    if (child->pid <= 0 || HasEnded(child)) {
        return;
    }
    if (child->window != 0) {
        // Asks the game to leave by its own way first; signals follow only if it is still running
        // after kExitWaitMs.
        PressEscape(child->window);
    }
    if (!WaitForEnd(child, kExitWaitMs)) {
        StopChild(child);
    }
    // Input made through XTest belongs to the display and not to the game, so a button left down
    // would still be down for the next copy.
    ReleaseInputs();
}

std::string ReadFile(const std::string& path) {
    // A missing file gives an empty string, the same as an empty file. Binary mode keeps the bytes
    // as they are.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WithoutTrailingNewlines(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// --- Input ------------------------------------------------------------------------

void MovePointerToScreen(int x, int y) {
    // The last argument of the XTest calls is a delay in milliseconds, not a time stamp;
    // CurrentTime is 0, so the event is made at once.
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

// XTest moves the pointer in root coordinates, so the window's point is translated first: (20,30)
// in a window at (100,50) becomes (120,80).
void MovePointerTo(Window window, int x, int y) {
    int screenX = x;
    int screenY = y;
    Window child = 0;
    RunWithoutXError([&] {
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &screenX, &screenY,
                              &child);
    });
    MovePointerToScreen(screenX, screenY);
}

PointerState ReadPointer(Window window) {
    PointerState state;
    Window rootReturn = 0;
    Window childReturn = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned mask = 0;
    RunWithoutXError([&] {
        // The position is relative to window even when the pointer is outside it, so it can be
        // negative. XQueryPointer returns 0 when the pointer is on another screen.
        state.onScreen = XQueryPointer(display, window, &rootReturn, &childReturn, &rootX, &rootY,
                                       &state.x, &state.y, &mask) != 0;
    });
    state.leftHeld = (mask & Button1Mask) != 0;
    return state;
}

namespace {

std::string CheckPointerAt(Window window, int x, int y) {
    const PointerState state = ReadPointer(window);
    // Only the position is compared. Another window lying on top at that point makes no difference
    // to the result.
    if (state.onScreen && state.x == x && state.y == y) {
        return "";
    }
    return "the window sees the pointer at (" + std::to_string(state.x) + "," +
           std::to_string(state.y) + "), not (" + std::to_string(x) + "," + std::to_string(y) + ")";
}

}  // namespace

std::string PointAt(Window window, int x, int y) {
    MovePointerTo(window, x, y);
    return Poll(kPointerSeenWaitMs, [&] { return CheckPointerAt(window, x, y); });
}

// The caller gives both the screen point and the window point it expects, so nothing is derived
// from where the window is now.
std::string PointAtScreen(Window window, int x, int y, int seenX, int seenY) {
    MovePointerToScreen(x, y);
    return Poll(kPointerSeenWaitMs, [&] { return CheckPointerAt(window, seenX, seenY); });
}

void PressButton() {
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XSync(display, False);
}

void ReleaseButton() {
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XSync(display, False);
}

void Click() {
    PressButton();
    // Without the pause a program that looks at the button once per frame could miss the click; 50
    // ms covers about three frames at 60 Hz.
    SleepMs(kClickHoldMs);
    ReleaseButton();
}

void PressEscape(Window window, int holdMs) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Fake key events go to whichever window has the focus, so it is moved here if need be. The
    // request fails for a window that is not viewable, and that error is only noted.
    if (focus != window) {
        RunWithoutXError([&] { XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime); });
    }
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XSync(display, False);
    if (holdMs > 0) {
        SleepMs(holdMs);
    }
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XSync(display, False);
}

// Sends both releases without asking what is held, so it can be called after a test that stopped
// halfway.
void ReleaseInputs() {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), False, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XSync(display, False);
}

// --- Window facts -------------------------------------------------------------------

Placement ReadPlacement(Window window) {
    Placement placement;
    RunWithoutXError([&] {
        XWindowAttributes attributes;
        // Checked inside the request because the attributes are uninitialised if the window is
        // gone; the placement then keeps its default values.
        if (XGetWindowAttributes(display, window, &attributes) != 0) {
            placement.width = attributes.width;
            placement.height = attributes.height;
            Window child = 0;
            // The x and y in the attributes are relative to the parent, which may be a window
            // manager's frame. Translating the window's corner (0,0) gives its place on the
            // screen.
            XTranslateCoordinates(display, window, attributes.root, 0, 0, &placement.x, &placement.y,
                                  &child);
        }
    });
    return placement;
}

std::string ReadWindowName(Window window) {
    std::string name;
    RunWithoutXError([&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so 1024 reads at most 4096 bytes of the name. A
        // return of 0 is Success.
        if (XGetWindowProperty(display, window, GetAtom("_NET_WM_NAME"), 0, 1024, False,
                               GetAtom("UTF8_STRING"), &type, &format, &count, &after,
                               &data) == 0 &&
            data != nullptr && format == 8) {
            name.assign(reinterpret_cast<char*>(data), count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        char* plain = nullptr;
        // Older programs set only WM_NAME, so it is the fallback when the UTF-8 name is absent or
        // empty.
        if (name.empty() && XFetchName(display, window, &plain) != 0 && plain != nullptr) {
            name = plain;
            XFree(plain);
        }
    });
    return name;
}

std::string ReadWindowClass(Window window) {
    std::string name;
    RunWithoutXError([&] {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0) {
            // The hint holds two strings, the instance name and the class. Only the class is
            // returned, but both were allocated by Xlib and each must be freed.
            if (hint.res_class != nullptr) {
                name = hint.res_class;
                XFree(hint.res_class);
            }
            if (hint.res_name != nullptr) {
                XFree(hint.res_name);
            }
        }
    });
    return name;
}

std::vector<long> ReadLongProperty(Window window, const char* name) {
    std::vector<long> values;
    RunWithoutXError([&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // A missing property, one of another format and a vanished window all give an empty
        // vector, so callers must test for that before reading the first item. At most 1024 items
        // are read.
        if (XGetWindowProperty(display, window, GetAtom(name), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == 0 &&
            data != nullptr && format == 32) {
            const long* longs = reinterpret_cast<const long*>(data);  // Xlib's 32-bit items are longs
            values.assign(longs, longs + count);
        }
        if (data != nullptr) {
            XFree(data);
        }
    });
    return values;
}

Window ReadActiveWindow() {
    const std::vector<long> active =
        ReadLongProperty(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    // 0 means no active window, whether the property is missing or itself holds 0.
    return active.empty() ? 0 : static_cast<Window>(active[0]);
}

void AskToClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = GetAtom("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager or task bar: the user asked
    // The message goes to the root with these masks because that is where a window manager
    // listens. It is the manager that then closes the window, so without one nothing happens.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

void Minimise(Window window) {
    // This too is a request to the window manager, so the window may still be shown when the call
    // returns.
    RunWithoutXError([&] { XIconifyWindow(display, window, DefaultScreen(display)); });
}

// --- Pixels ---------------------------------------------------------------------------

std::string Describe(const Bounds& bounds) {
    return std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
           std::to_string(bounds.right) + " " + std::to_string(bounds.bottom) + " (" +
           std::to_string(bounds.count) + " pixels)";
}

std::optional<Shot> ReadShot(Window window, Area area, std::string* reason) {
    auto fail = [&](const std::string& why) -> std::optional<Shot> {
        if (reason != nullptr) {
            *reason = why;
        }
        return std::nullopt;
    };
    XWindowAttributes attributes{};
    if (!RunWithoutXError([&] { XGetWindowAttributes(display, window, &attributes); })) {
        return fail("no such window");
    }
    // Tested before XGetImage, which raises an error for a window that is not viewable; this way
    // the reason is a clear one.
    if (attributes.map_state != IsViewable) {
        return fail("the window is not viewable");
    }
    // A width or height of 0 means up to the window's edge: x 100 in a window 640 wide gives 540.
    // An x of 700 gives -60, which the check below refuses.
    if (area.width == 0) {
        area.width = attributes.width - area.x;
    }
    if (area.height == 0) {
        area.height = attributes.height - area.y;
    }
    if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
        area.x + area.width > attributes.width || area.y + area.height > attributes.height) {
        return fail("the area leaves the " + std::to_string(attributes.width) + "x" +
                    std::to_string(attributes.height) + " window");
    }
    XImage* pixels = nullptr;
    const bool clean = RunWithoutXError([&] {
        // The server also refuses this when part of the window lies outside the screen, which ends
        // in the failure below.
        pixels = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                           static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    });
    if (pixels == nullptr || !clean) {
        if (pixels != nullptr) {
            XDestroyImage(pixels);
        }
        return fail("cannot read the window's pixels");
    }
    // On a 24-bit Xvfb SDL may put the game's window on a DirectColor
    // visual with a linear colour map: there too each field is its level.
    const Channel channels[3] = {FindChannel(pixels->red_mask), FindChannel(pixels->green_mask),
                                 FindChannel(pixels->blue_mask)};
    for (const Channel& channel : channels) {
        // ScaleLevel divides by a value that is 0 for a channel without bits, as on visuals that
        // use a palette, so those are refused here. The image must be freed on this way out too.
        if (channel.bits == 0 || channel.bits > 16) {
            XDestroyImage(pixels);
            return fail("unsupported visual");
        }
    }
    Shot shot;
    shot.left = area.x;
    shot.top = area.y;
    shot.width = pixels->width;
    shot.height = pixels->height;
    shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height);
    // 32-bit pixels in this machine's byte order are read straight from the
    // image's rows (the usual case, and many times faster than XGetPixel).
    const uint32_t probe = 1;
    const bool littleEndian = *reinterpret_cast<const uint8_t*>(&probe) == 1;
    // True when the server's byte order matches this machine's. Otherwise XGetPixel below puts the
    // bytes in order.
    const bool direct = pixels->bits_per_pixel == 32 && (pixels->byte_order == LSBFirst) == littleEndian;
    uint32_t* to = shot.rgb.data();
    for (int row = 0; row < pixels->height; ++row) {
        // Rows are bytes_per_line apart, which can be more than width times 4 because of padding.
        const char* line = pixels->data + static_cast<size_t>(row) * pixels->bytes_per_line;
        for (int column = 0; column < pixels->width; ++column) {
            unsigned long pixel = 0;
            if (direct) {
                uint32_t value = 0;
                std::memcpy(&value, line + 4 * static_cast<size_t>(column), sizeof value);
                pixel = value;
            } else {
                pixel = XGetPixel(pixels, column, row);
            }
            *to++ = ScaleLevel(channels[0], pixel) << 16 | ScaleLevel(channels[1], pixel) << 8 |
                    ScaleLevel(channels[2], pixel);
        }
    }
    XDestroyImage(pixels);
    return shot;
}

namespace {

// Compares exact values, with no tolerance, and stops at the first match, so a colour listed twice
// is not counted twice.
bool IsAmong(uint32_t rgb, const std::vector<uint32_t>& colours) {
    for (uint32_t colour : colours) {
        if (rgb == colour) {
            return true;
        }
    }
    return false;
}

}  // namespace

long CountColours(const Shot& shot, const std::vector<uint32_t>& colours) {
    long count = 0;
    for (uint32_t rgb : shot.rgb) {
        count += IsAmong(rgb, colours) ? 1 : 0;
    }
    return count;
}

long CountOtherColours(const Shot& shot, const std::vector<uint32_t>& colours) {
    return static_cast<long>(shot.rgb.size()) - CountColours(shot, colours);
}

// The edges are in window coordinates and inclusive: matches in columns 5 to 8 of a shot whose
// left is 100 give left 105 and right 108, a width of 4. When nothing matches, count is 0 and the
// edges mean nothing.
Bounds BoundsOf(const Shot& shot, const std::vector<uint32_t>& colours) {
    Bounds bounds;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (!IsAmong(shot.rgb[static_cast<size_t>(y) * shot.width + x], colours)) {
                continue;
            }
            const int wx = shot.left + x;
            const int wy = shot.top + y;
            // The first match must set the edges itself; otherwise the default left would take
            // part in the minimum below. Top needs no later update, as rows only go down.
            if (bounds.count == 0) {
                bounds.left = bounds.right = wx;
                bounds.top = wy;
            }
            bounds.left = std::min(bounds.left, wx);
            bounds.right = std::max(bounds.right, wx);
            bounds.bottom = wy;  // rows come top to bottom
            bounds.count++;
        }
    }
    return bounds;
}

std::string FormatRgb(uint32_t rgb) {
    // Six digits and the closing null fit; the mask below keeps the number from needing more than
    // six.
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFFu);
    return text;
}

bool SavePpm(const Shot& shot, const std::string& path) {
    std::string bytes = "P6\n" + std::to_string(shot.width) + " " + std::to_string(shot.height) + "\n255\n";
    for (uint32_t rgb : shot.rgb) {
        // Each cast keeps the lowest byte, so 0x406080 is written as 0x40, 0x60, 0x80, the red,
        // green, blue order that P6 wants.
        bytes.push_back(static_cast<char>(rgb >> 16));
        bytes.push_back(static_cast<char>(rgb >> 8));
        bytes.push_back(static_cast<char>(rgb));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

void KeepShot(Window window, const std::string& name) {
    if (settings.artifacts.empty()) {
        return;
    }
    // A window that can no longer be read leaves no file and no error: the picture is only an aid
    // when looking into a failure.
    if (const std::optional<Shot> shot = ReadShot(window)) {
        std::filesystem::create_directories(settings.artifacts);
        SavePpm(*shot, settings.artifacts + "/" + name + ".ppm");
    }
}

// --- A window manager ---------------------------------------------------------------

bool HasOpenboxNamedItself() {
    const std::vector<long> check =
        ReadLongProperty(DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    // The root property names a small window of the manager's own, whose name is the manager's.
    // The property can outlast a manager that died; the window is then gone, its name reads as
    // empty, and the answer is false.
    return !check.empty() && check[0] != 0 && ReadWindowName(static_cast<Window>(check[0])) == "Openbox";
}

std::string NeedOpenbox() {
    if (HasOpenboxNamedItself()) {
        return "";
    }
    return "no openbox on this display: run these under tests/with_xvfb.sh --wm";
}

// --- The connection -----------------------------------------------------------------

bool OpenDriverDisplay() {
    // A null name means the display given in the DISPLAY variable.
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    // Installed before the tests touch any window, since RunWithoutXError works only with this
    // handler in place.
    XSetErrorHandler(NoteXError);
    XSetWindowBackground(display, DefaultRootWindow(display), kRootPixel);
    // A new background is not painted until the window is cleared or exposed, and AwaitWindow
    // relies on this colour being there.
    XClearWindow(display, DefaultRootWindow(display));
    XSync(display, False);
    return true;
}

void StopLiveChildren() {
    // Goes over a copy because StopChild removes each reaped pid from liveChildren, which would
    // break the iteration. The callers' own Child objects are not updated.
    for (pid_t pid : std::vector<pid_t>(liveChildren)) {
        Child child;
        child.pid = pid;
        StopChild(&child);
    }
}

std::optional<Shot> ReadSteadyShot(Window window, std::string* reason) {
    std::optional<Shot> steady;
    *reason = Poll(kSteadyWaitMs, [&]() -> std::string {
        std::string why;
        const std::optional<Shot> first = ReadShot(window, {}, &why);
        SleepMs(kSteadyGapMs);
        const std::optional<Shot> second = ReadShot(window, {}, &why);
        if (!first || !second) {
            return why;
        }
        if (first->rgb != second->rgb) {
            return "the picture still changes";
        }
        steady = second;
        return "";
    });
    return reason->empty() ? steady : std::nullopt;
}

Shot SharpReference(const Shot& frame, int width, int height) {
    // The next whole multiple above the width: 2.5 times the game's width gives 3, and exactly 2
    // times also gives 3. The enlarged picture is therefore wider than the result, and the second
    // step shrinks it across. The same multiple serves the height.
    const int multiple = width / kGameWidthPx + 1;
    const int wideWidth = kGameWidthPx * multiple;
    const int wideHeight = kGameHeightPx * multiple;
    // Reads the enlarged picture without building it: dividing by multiple finds the game pixel
    // that covers a point. The clamp repeats the edge pixels for neighbours outside. The frame
    // must be exactly kGameWidthPx wide and kGameHeightPx high.
    auto wide = [&](int x, int y) {
        x = std::clamp(x, 0, wideWidth - 1);
        y = std::clamp(y, 0, wideHeight - 1);
        return frame.rgb[static_cast<size_t>(y / multiple) * kGameWidthPx + x / multiple];
    };
    Shot reference{0, 0, width, height, {}};
    reference.rgb.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The halves line up pixel centres rather than corners. With wideHeight 300 and height
        // 200, row 1 gives 1.5 * 1.5 - 0.5 = 1.75, so rows 1 and 2 are mixed with weights 0.25 and
        // 0.75.
        const double sourceY = (y + 0.5) * wideHeight / height - 0.5;
        // floor and not a plain cast: when the height is stretched, the first row can give a value
        // such as -0.1, which must become row -1 with weight 0.9 for the next row.
        const int y0 = static_cast<int>(std::floor(sourceY));
        const double fy = sourceY - y0;
        for (int x = 0; x < width; ++x) {
            const double sourceX = (x + 0.5) * wideWidth / width - 0.5;
            const int x0 = static_cast<int>(std::floor(sourceX));
            const double fx = sourceX - x0;
            uint32_t mixed = 0;
            for (int shift : {16, 8, 0}) {
                auto channel = [&](int cx, int cy) { return static_cast<double>((wide(cx, cy) >> shift) & 0xff); };
                // Mixes the four neighbours, first across and then down: levels 100 and 200 with
                // fx 0.25 give 125. The weights add up to 1, so the rounded value stays within
                // 0..255 and cannot spill into the next channel.
                const double value = (channel(x0, y0) * (1 - fx) + channel(x0 + 1, y0) * fx) * (1 - fy) +
                                     (channel(x0, y0 + 1) * (1 - fx) + channel(x0 + 1, y0 + 1) * fx) * fy;
                mixed |= static_cast<uint32_t>(std::lround(value)) << shift;
            }
            reference.rgb.push_back(mixed);
        }
    }
    return reference;
}

Difference Compare(const Shot& seen, const Shot& reference, int tolerance) {
    Difference difference;
    // Pixels are paired by their index and the longer shot's rest is ignored, so the result means
    // something only for two shots of the same width and height.
    for (size_t i = 0; i < seen.rgb.size() && i < reference.rgb.size(); ++i) {
        int worst = 0;
        for (int shift : {16, 8, 0}) {
            // The casts to int come before the subtraction because unsigned values would wrap
            // below zero. A pixel is judged by its worst channel: 0x102030 against 0x10203A
            // differs by 10, which is not beyond a tolerance of 10.
            worst = std::max(worst, std::abs(static_cast<int>((seen.rgb[i] >> shift) & 0xff) -
                                             static_cast<int>((reference.rgb[i] >> shift) & 0xff)));
        }
        difference.largest = std::max(difference.largest, worst);
        difference.beyond += worst > tolerance ? 1 : 0;
    }
    return difference;
}
