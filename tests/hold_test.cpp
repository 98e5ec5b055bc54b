// The hold while the window is inactive, on a real X display with a window
// manager: another window taking the focus, minimising, closing while held,
// and a second start of the game bringing the held window back. A second
// thread plays the desktop user through Xlib while the main thread turns the
// platform's loop. The second start and the new window's focus are also run
// on a display without a window manager.
// GoogleTest, and the test helpers that include it, come before Xlib, whose
// macros (None, Bool) would break it.
// clang-format off
#include <gtest/gtest.h>
#include "tests/offscreen.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// Set in the environment of this program started again as a second copy.
constexpr const char* kSecondCopyVariable = "SOLMETO_HOLD_TEST_SECOND_COPY";
constexpr int kRefusedStatus = 255;  // how the game ends when it cannot start

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A desktop user on a connection of their own.
class Desk {
public:
    Desk() : display(XOpenDisplay(nullptr)) {}
    ~Desk() {
        if (display != nullptr) {
            if (other != 0) {
                XDestroyWindow(display, other);
            }
            XCloseDisplay(display);
        }
    }

    // Without a window manager, focus goes straight to a window and no
    // window can be minimised.
    bool HasWindowManager() { return RootWord("_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != 0; }

    void Activate(Window window) {
        if (HasWindowManager()) {
            SendToRoot(window, "_NET_ACTIVE_WINDOW", 2);
        } else {
            XRaiseWindow(display, window);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XFlush(display);
        }
    }
    // The window the window manager calls active, or the one with the focus.
    Window Focused() {
        if (HasWindowManager()) {
            return static_cast<Window>(RootWord("_NET_ACTIVE_WINDOW", XA_WINDOW));
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    }
    void Close(Window window) { SendToRoot(window, "_NET_CLOSE_WINDOW", 2); }
    void Minimise(Window window) {
        XIconifyWindow(display, window, DefaultScreen(display));
        XFlush(display);
    }
    // The player leaves the window: minimises it, or clicks another window.
    void Leave(Window window, bool minimise) {
        if (minimise) {
            Minimise(window);
        } else {
            FocusAnotherWindow();
        }
    }

    // Maps a window of another program and gives it the focus.
    void FocusAnotherWindow() {
        if (other == 0) {
            other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0,
                                        0xffffff);
            XStoreName(display, other, "another program");
            XMapWindow(display, other);
            XFlush(display);
            Sleep(200);
        }
        Activate(other);
    }

    Display* display;

private:
    unsigned long RootWord(const char* property, Atom type) {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (XGetWindowProperty(display, DefaultRootWindow(display),
                               XInternAtom(display, property, False), 0, 1, False, type,
                               &actualType, &format, &count, &after, &data) == Success &&
            data != nullptr && actualType == type && format == 32 && count == 1) {
            value = *reinterpret_cast<unsigned long*>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return value;
    }

    void SendToRoot(Window window, const char* message, long source) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, message, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = source;  // 2: asked by a pager or task bar
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    Window other = 0;
};

// Starts this program again as a second copy of the game and waits for it
// to end: its exit status, and what it wrote on standard error in `said`.
int RunSecondCopy(std::string* said) {
    const std::string log = fixtureDir + "/second.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string mark = std::string(kSecondCopyVariable) + "=1";
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.push_back(*variable);
    }
    environment.push_back(mark.data());
    environment.push_back(nullptr);
    char name[] = "hold_tests";
    char* arguments[] = {name, nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    std::ifstream in(log);
    said->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WEXITSTATUS(status);
}

// The second copy: starts the platform as the game does and ends as the
// game would, 255 when it cannot start.
int RunAsSecondCopy() {
    SetWindowTitle("hold test, second copy");
    SetLogFileEnabled(0);
    if (PlatformInit() != 0) {
        return kRefusedStatus;
    }
    PlatformEnd();
    return 0;
}

void WriteWav(const std::string& path, uint32_t frames) {
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back((v >> (8 * i)) & 0xff);
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + frames * 2, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) put((i % 50) * 300, 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

class HoldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartPlatformForTests("hold test");
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(platform.window, &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        window = info.info.x11.window;
        WriteWav(fixtureDir + "/long.wav", 22050 * 4);
        sound = LoadSoundFile((fixtureDir + "/long.wav").c_str(), 3, kShareWithNoSound);
        ASSERT_GE(sound, 0);
    }
    static void TearDownTestSuite() { PlatformEnd(); }

    // Turns the loop for up to `ms` or until the window is closed, and
    // returns the longest single PumpMessages call in milliseconds.
    static int64_t LongestPump(int ms) {
        int64_t longest = 0;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            const auto before = Clock::now();
            const int result = PumpMessages();
            longest = std::max<int64_t>(
                longest,
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count());
            if (result != 0) {
                break;
            }
            ClearScreen();
            PresentFrame();
        }
        return longest;
    }

    static Window window;
    static int sound;
};

Window HoldTest::window = 0;
int HoldTest::sound = -1;

TEST_F(HoldTest, TheNewWindowIsActive) {
    LongestPump(500);
    EXPECT_TRUE(platform.active);
}

// Each way of leaving the window: another window takes the focus, or the
// window is minimised. The loop holds inside PumpMessages with every sound
// paused, and goes on with them sounding once the window is active again.
TEST_F(HoldTest, LosingTheWindowHoldsTheLoopAndPausesSounds) {
    for (bool minimise : {false, true}) {
        const std::string label = minimise ? "minimised" : "another window focused";
        ASSERT_EQ(StartSound(sound, 1, 1), 0);
        std::atomic<int> pausedWhileHeld{-1};
        std::thread user([&] {
            Desk desk;
            Sleep(300);
            desk.Leave(window, minimise);
            Sleep(1200);
            pausedWhileHeld = Mix_Paused(-1);
            desk.Activate(window);
        });
        const int64_t longest = LongestPump(2500);
        user.join();
        EXPECT_GE(longest, 900) << label;
        EXPECT_GE(pausedWhileHeld.load(), 1) << label;
        EXPECT_EQ(Mix_Paused(-1), 0) << label;
        EXPECT_EQ(IsSoundPlaying(sound), 1) << label;
        EXPECT_TRUE(platform.active) << label;
        Mix_HaltChannel(-1);
    }
}

// The game's own loop, mid-flight: the pass that finds the window inactive
// holds, and when it goes on the state is exactly where it stood, advanced
// by that one frame only.
TEST_F(HoldTest, APetalInFlightResumesExactlyWhereItStood) {
    game = GameState{};
    for (int32_t* handle : {&game.hitSound, &game.putSound, &game.metalHitSound, &game.swingSound,
                            &game.sakuraImage, &game.blurImage, &game.bgImage}) {
        *handle = -1;
    }
    game.phase = Play;
    game.difficulty = 2;
    game.pressCounter = kButtonUpPressCounter;
    game.petals[0] = PetalSlot{40.0f, 20.0f, 1.0f, 0.4f, 0, false, true, false};
    std::thread user([&] {
        Desk desk;
        Sleep(300);
        desk.FocusAnotherWindow();
        Sleep(1200);
        desk.Activate(window);
    });
    int64_t longest = 0;
    int frames = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(2500);
    while (Clock::now() < end && game.petals[0].active) {
        const GameState before = game;
        const auto started = Clock::now();
        if (PumpMessages() != 0) {
            break;
        }
        RunFramePass();
        const int64_t took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        frames += 1;
        // Whether held or not, one pass moves the petal by one frame, and
        // nothing else changes.
        ASSERT_EQ(game.petals[0].y, before.petals[0].y + 1.0f) << "pass " << frames;
        EXPECT_EQ(game.petals[0].x, before.petals[0].x + game.petals[0].drift);
        EXPECT_EQ(game.phase, Play);
        EXPECT_EQ(game.pressCounter, kButtonUpPressCounter);
        EXPECT_EQ(game.currentPetal, 0);
        EXPECT_EQ(game.petals[1].releaseWait, 0);
        EXPECT_FALSE(game.gameOver);
        longest = std::max(longest, took);
    }
    user.join();
    EXPECT_GE(longest, 900) << "no pass was held";
    EXPECT_TRUE(platform.active);
}

// A second start while the window is held, behind another window or
// minimised: the held loop goes on within moments of the second copy
// ending, its window active at the front, and the second copy ends with 255
// saying why. The desk user activates the window only much later, too late
// to pass, so that a failure does not hold the loop for ever.
TEST_F(HoldTest, ASecondStartBringsTheHeldWindowBack) {
    Desk probe;
    const bool managed = probe.HasWindowManager();
    for (bool minimise : {false, true}) {
        if (minimise && !managed) {
            continue;
        }
        const std::string label = minimise ? "minimised" : "another window focused";
        std::atomic<int> secondStatus{-1};
        std::atomic<Clock::rep> secondEnded{0};
        std::atomic<Window> focusedAfter{0};
        std::string said;
        std::thread user([&] {
            Desk desk;
            Sleep(300);
            desk.Leave(window, minimise);
            Sleep(700);
            secondStatus = RunSecondCopy(&said);
            secondEnded = Clock::now().time_since_epoch().count();
            Sleep(1500);
            focusedAfter = desk.Focused();
            desk.Activate(window);
        });
        int64_t longest = 0;
        Clock::time_point heldUntil{};
        const auto end = Clock::now() + std::chrono::milliseconds(3000);
        while (Clock::now() < end) {
            const auto before = Clock::now();
            if (PumpMessages() != 0) {
                break;
            }
            const auto after = Clock::now();
            const int64_t took =
                std::chrono::duration_cast<std::chrono::milliseconds>(after - before).count();
            if (took > longest) {
                longest = took;
                heldUntil = after;
            }
            ClearScreen();
            PresentFrame();
        }
        user.join();
        EXPECT_EQ(secondStatus.load(), kRefusedStatus) << label;
        EXPECT_EQ(said, "solmeto: already running\n") << label;
        EXPECT_GE(longest, 500) << label << ": the loop was not held";
        const auto resumedAfterSecond = std::chrono::duration_cast<std::chrono::milliseconds>(
            heldUntil - Clock::time_point(Clock::duration(secondEnded.load())));
        EXPECT_LT(resumedAfterSecond.count(), 700)
            << label << ": the loop went on only when the desk user activated the window";
        EXPECT_EQ(focusedAfter.load(), window) << label;
        EXPECT_TRUE(platform.active) << label;
    }
}

TEST_F(HoldTest, ClosingTheHeldWindowEndsTheLoop) {
    std::thread user([&] {
        Desk desk;
        Sleep(300);
        desk.Minimise(window);
        Sleep(600);
        desk.Close(window);
    });
    const auto before = Clock::now();
    LongestPump(4000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
    user.join();
    EXPECT_LT(took.count(), 3000);
    EXPECT_EQ(PumpMessages(), -1);
    EXPECT_EQ(PumpMessages(), -1);  // and every time after
    EXPECT_EQ(PresentFrame(), -1);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (getenv(kSecondCopyVariable) != nullptr) {
        return RunAsSecondCopy();
    }
    XInitThreads();
    return RunTestsInPrivateFolder(argc, argv, "hold");
}
