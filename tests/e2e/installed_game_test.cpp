// The installed game's window, for tests/e2e/installed.sh, which installs
// the build into a temporary prefix and runs these with
// --launcher=PREFIX/games/solmeto: the launcher started from an unrelated
// folder finds the pictures, the window carries the menu entry's ID as its
// class, and the launcher passes the game's exit status on.
#include <filesystem>
#include <iostream>

#include "tests/e2e/e2e.h"

namespace {

// The menu entry's desktop file ID, which the game's window carries as its class.
const char* const kAppId = "io.github.solmeto.Solmeto";
constexpr long kLeastPicturePixels = 10000;  // fewer: the assets were not found
constexpr int kPicturesWaitMs = 3000;
constexpr int kLauncherLimitMs = 5000;  // before a second copy that hangs is stopped

class InstalledGame : public SharedCopyTest<InstalledGame> {
public:
    static ::testing::AssertionResult StartCopy(Child* child) {
        std::filesystem::create_directories(Elsewhere());
        *child = StartProgram({settings.launcher}, Elsewhere());
        return Holds(AwaitWindow(child)) << " (the installed launcher, started from " << Elsewhere() << ")";
    }

protected:
    void SetUp() override {
        if (settings.launcher.empty()) {
            GTEST_SKIP() << "needs --launcher=PREFIX/games/solmeto (tests/e2e/installed.sh gives it)";
        }
        SharedCopyTest<InstalledGame>::SetUp();
    }
    // A folder that has nothing to do with the game.
    static std::string Elsewhere() { return settings.scratch + "/elsewhere"; }
};

// Pixels that are none of black and the title screen's text and box colours.
TEST_F(InstalledGame, StartedFromAnUnrelatedFolderItShowsThePictures) {
    EXPECT_TRUE(PollUntil(kPicturesWaitMs, []() -> ::testing::AssertionResult {
        std::string why;
        const std::optional<Shot> shot = ReadShot(copy.window, {}, &why);
        if (!shot) {
            return ::testing::AssertionFailure() << why;
        }
        const long other = CountOtherColours(*shot, {kBlack, kWhite, kYellow, kGrey});
        if (other > kLeastPicturePixels) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "only " << other << " pixels of pictures: the assets were not found";
    }));
    KeepShot(copy.window, "installed");
}

// WM_CLASS holds the instance and the class; a dock ties the window to the
// menu entry whose desktop file ID (or StartupWMClass) is the class.
TEST_F(InstalledGame, ItsWindowClassIsTheDesktopFileId) {
    EXPECT_EQ(ReadWindowClass(copy.window), kAppId);
}

TEST_F(InstalledGame, ASecondCopyThroughTheLauncherEndsWithStatus255) {
    Child second = StartProgram({settings.launcher}, Elsewhere(), {}, settings.scratch + "/second.log");
    const bool ended = WaitForEnd(&second, kLauncherLimitMs);
    StopChild(&second);
    ASSERT_TRUE(ended) << "the second copy still runs after " << kLauncherLimitMs << " ms";
    EXPECT_EQ(second.exitCode, 255);
}

TEST_F(InstalledGame, EscapeEndsItWithStatus0) {
    SpendCopy();
    PressEscape(copy.window);
    EXPECT_TRUE(Holds(ExpectExit(&copy, 0, "Escape")));
}

}  // namespace
