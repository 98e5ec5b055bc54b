// How the real game starts, or says why it cannot: no display, the
// single-copy lock in every surrounding a desktop may give it, planted files
// at the lock's path, and a second start under a window manager bringing the
// running copy's window to the front.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "tests/e2e/e2e.h"

namespace {

constexpr int kNoDisplayWaitMs = 1000;   // to say there is no display and end
constexpr int kNoDisplayLimitMs = 5000;  // before a copy that hangs is stopped
constexpr int kSecondCopyWaitMs = 3000;  // for a second copy to give up
constexpr int kActiveWaitMs = 2000;      // for the active window to change
const char* const kAlreadyRunning = "solmeto: already running";
const char* const kForeignUser = "nobody";

int serial = 0;  // tells apart the folders each case makes
std::string MakeFreshPath(const std::string& stem) {
    return settings.scratch + "/" + stem + "-" + std::to_string(++serial);
}

bool RunningAsRoot() { return geteuid() == 0; }

uid_t FindForeignUid() {
    const passwd* user = getpwnam(kForeignUser);
    return user != nullptr ? user->pw_uid : static_cast<uid_t>(-1);
}

// --- No display ----------------------------------------------------------------

TEST(NoDisplay, OneLineStatus255Within1s) {
    struct Case {
        const char* name;
        std::vector<EnvChange> env;
        const char* line;
    };
    const Case cases[] = {
        {"no display",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}},
         "solmeto: cannot open a window: no display (DISPLAY is not set)"},
        {"a display that does not answer",
         {{"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", ":1999"}},
         "solmeto: cannot open a window: no display (cannot connect to DISPLAY=:1999)"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string log = MakeFreshPath("no-display") + ".log";
        const int64_t startedMs = ReadClockMs();
        Child copy = StartGame(settings.root, each.env, log);
        const bool ended = WaitForEnd(&copy, kNoDisplayLimitMs);
        const int64_t tookMs = ReadClockMs() - startedMs;
        StopChild(&copy);
        ASSERT_TRUE(ended) << "still running after " << kNoDisplayLimitMs << " ms";
        EXPECT_EQ(copy.exitCode, 255);
        EXPECT_EQ(WithoutTrailingNewlines(ReadFile(log)), each.line);
        EXPECT_LT(tookMs, kNoDisplayWaitMs);
    }
}

// A run that starts and ends normally prints nothing at all.
TEST(NormalRun, PrintsNothing) {
    const std::string log = MakeFreshPath("normal") + ".log";
    ReleaseInputs();
    Child copy;
    ASSERT_TRUE(Holds(StartWithWindow(&copy, settings.root, {}, log)));
    PressEscape(copy.window);
    EXPECT_TRUE(Holds(ExpectExit(&copy, 0, "Escape")));
    ReleaseInputs();
    EXPECT_EQ(ReadFile(log), "");
}

// --- The lock's surroundings ---------------------------------------------------------

// The XDG_RUNTIME_DIR a desktop may give: with it (and a private temporary
// folder) a copy starts and shows its window, then a second copy must end
// with 255 and say so while the first runs on.
struct Surrounding {
    std::string name;
    enum Kind { kUnset, kEmpty, kMissing, kAFile, kRelative, kLong, kPrivate, kForeign } kind;
};

class LockSurroundings : public ::testing::TestWithParam<Surrounding> {};

TEST_P(LockSurroundings, ASecondCopyIsRefused) {
    const Surrounding::Kind kind = GetParam().kind;
    std::vector<EnvChange> env;
    const std::string missing = MakeFreshPath("missing");
    switch (kind) {
        case Surrounding::kUnset:
            env.push_back({"XDG_RUNTIME_DIR", std::nullopt});
            break;
        case Surrounding::kEmpty:
            env.push_back({"XDG_RUNTIME_DIR", ""});
            break;
        case Surrounding::kMissing:
            // With the sound on its default driver, whose start-up would
            // create the folder.
            env.push_back({"SDL_AUDIODRIVER", std::nullopt});
            env.push_back({"XDG_RUNTIME_DIR", missing});
            break;
        case Surrounding::kAFile: {
            const std::string file = MakeFreshPath("a-file");
            WriteFile(file, "not a folder\n");
            env.push_back({"XDG_RUNTIME_DIR", file});
            break;
        }
        case Surrounding::kRelative:
            env.push_back({"XDG_RUNTIME_DIR", "relative/runtime"});
            break;
        case Surrounding::kLong:
            env.push_back({"XDG_RUNTIME_DIR", "/" + std::string(4999, 'x')});
            break;
        case Surrounding::kPrivate:
            env.push_back({"XDG_RUNTIME_DIR", settings.runtime});
            break;
        case Surrounding::kForeign: {
            if (!RunningAsRoot()) {
                GTEST_SKIP() << "needs root to hand a folder to " << kForeignUser;
            }
            const std::string foreign = MakeFreshPath("foreign");
            mkdir(foreign.c_str(), 0700);
            ASSERT_EQ(chown(foreign.c_str(), FindForeignUid(), static_cast<gid_t>(-1)), 0);
            env.push_back({"XDG_RUNTIME_DIR", foreign});
            break;
        }
    }
    const std::string tmp = MakeFreshPath("tmp");
    mkdir(tmp.c_str(), 0700);
    env.push_back({"TMPDIR", tmp});

    Child first;
    ASSERT_TRUE(Holds(StartWithWindow(&first, settings.root, env))) << "the first copy";
    if (kind == Surrounding::kMissing) {
        EXPECT_FALSE(std::filesystem::exists(missing)) << "the first start made " << missing;
    }
    const std::string log = MakeFreshPath("second") + ".log";
    Child second = StartGame(settings.root, env, log);
    const bool ended = WaitForEnd(&second, kSecondCopyWaitMs);
    StopChild(&second);
    EXPECT_TRUE(ended) << "the second copy still runs after " << kSecondCopyWaitMs << " ms";
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_EQ(WithoutTrailingNewlines(ReadFile(log)), kAlreadyRunning);
    EXPECT_FALSE(HasEnded(&first)) << "the first copy ended";
    StopChild(&first);
}

INSTANTIATE_TEST_SUITE_P(
    LockSurroundings, LockSurroundings,
    ::testing::Values(Surrounding{"Unset", Surrounding::kUnset}, Surrounding{"Empty", Surrounding::kEmpty},
                      Surrounding{"MissingWithTheSoundOnItsDefaultDriver", Surrounding::kMissing},
                      Surrounding{"AFile", Surrounding::kAFile},
                      Surrounding{"Relative", Surrounding::kRelative},
                      Surrounding{"FiveThousandCharactersLong", Surrounding::kLong},
                      Surrounding{"ThePrivateRuntimeFolder", Surrounding::kPrivate},
                      Surrounding{"AnotherUsersFolder", Surrounding::kForeign}),
    [](const ::testing::TestParamInfo<Surrounding>& info) { return info.param.name; });

// --- Planted files at the lock's path ----------------------------------------------------

// A planted file makes the lock impossible: the game runs (unguarded) and
// neither follows a link nor writes into a file that is not its own.
enum class Planted { kLink, kDanglingLink, kFifo, kForeignFile };

std::string NamePlantedCase(const ::testing::TestParamInfo<Planted>& info) {
    const char* const names[] = {"Link", "DanglingLink", "Fifo", "ForeignFile"};
    return names[static_cast<int>(info.param)];
}

class PlantedAtTheLock : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedAtTheLock, IsNeitherFollowedNorWritten) {
    const Planted planted = GetParam();
    if (planted == Planted::kForeignFile && !RunningAsRoot()) {
        GTEST_SKIP() << "needs root to hand a file to " << kForeignUser;
    }
    const std::string runtime = MakeFreshPath("planted");
    const std::string lock = runtime + "/solmeto.lock";
    const std::string target = MakeFreshPath("link-target");
    const std::string nowhere = MakeFreshPath("nowhere");
    mkdir(runtime.c_str(), 0700);
    WriteFile(target, "untouched\n");
    switch (planted) {
        case Planted::kLink:
            ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
            break;
        case Planted::kDanglingLink:
            ASSERT_EQ(symlink(nowhere.c_str(), lock.c_str()), 0);
            break;
        case Planted::kFifo:
            ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
            break;
        case Planted::kForeignFile:
            WriteFile(lock, "untouched\n");
            ASSERT_EQ(chown(lock.c_str(), FindForeignUid(), static_cast<gid_t>(-1)), 0);
            break;
    }
    Child copy;
    ASSERT_TRUE(Holds(StartWithWindow(&copy, settings.root, {{"XDG_RUNTIME_DIR", runtime}})));
    StopChild(&copy);
    struct stat info {};
    switch (planted) {
        case Planted::kLink:
            EXPECT_EQ(ReadFile(target), "untouched\n") << "the link's target was written";
            break;
        case Planted::kDanglingLink:
            EXPECT_FALSE(std::filesystem::exists(nowhere)) << "the link was followed: its target exists";
            break;
        case Planted::kFifo:
            EXPECT_TRUE(lstat(lock.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
            break;
        case Planted::kForeignFile:
            EXPECT_EQ(ReadFile(lock), "untouched\n") << "the foreign file was written";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(PlantedAtTheLock, PlantedAtTheLock,
                         ::testing::Values(Planted::kLink, Planted::kDanglingLink, Planted::kFifo,
                                           Planted::kForeignFile),
                         NamePlantedCase);

// --- A second start under a window manager (on a display of its own with openbox) --------------------------------------------------

// Waits for the root's _NET_ACTIVE_WINDOW to become (or stop being) window.
::testing::AssertionResult AwaitActive(Window window, bool active) {
    return PollUntil(kActiveWaitMs, [&]() -> ::testing::AssertionResult {
        const Window now = ReadActiveWindow();
        if ((now == window) == active) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the active window is " << now
                                             << (active ? ", not the game's " : ", still the game's ") << window;
    });
}

// Minimises the running copy, starts another, and expects the first window
// back at the front while the second ends.
TEST(SecondStart, UnderOpenboxBringsTheMinimisedFirstWindowToTheFrontAndEnds255) {
    ReleaseInputs();
    ASSERT_TRUE(Holds(NeedOpenbox()));
    Child first;
    ASSERT_TRUE(Holds(StartWithWindow(&first, settings.root))) << "the copy under openbox";
    [&] {
        Minimise(first.window);
        ASSERT_TRUE(AwaitActive(first.window, false)) << "after minimising";
        const std::string log = MakeFreshPath("second") + ".log";
        Child second = StartGame(settings.root, {}, log);
        const bool ended = WaitForEnd(&second, kSecondCopyWaitMs);
        StopChild(&second);
        ASSERT_TRUE(ended) << "the second copy still runs after " << kSecondCopyWaitMs << " ms";
        EXPECT_EQ(second.exitCode, 255);
        EXPECT_EQ(WithoutTrailingNewlines(ReadFile(log)), kAlreadyRunning);
        EXPECT_TRUE(AwaitActive(first.window, true));
        EXPECT_FALSE(HasEnded(&first)) << "the first copy ended";
    }();
    EndGame(&first);
}

}  // namespace
