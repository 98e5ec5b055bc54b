// The end-to-end tests' own helpers (see e2e.h) and their main: the run's
// settings from the command line, the scratch folder and the private
// XDG_RUNTIME_DIR, the one display connection, and the clean-up of every
// process a test left behind.
#include "tests/e2e/e2e.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "tools/picture.h"

// --- Checks -------------------------------------------------------------------------------

::testing::AssertionResult Holds(const std::string& reason) {
    return reason.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << reason;
}

::testing::AssertionResult PollUntil(int ms, const std::function<::testing::AssertionResult()>& check,
                                     std::source_location where) {
    const int64_t startedMs = ReadClockMs();
    const int64_t untilMs = startedMs + ms;
    while (true) {
        // The clock is read before the check, so a slow check still gets a try that begins after
        // the bound. With ms = 100 and a check taking 200 ms, the first try begins at 0 and is not
        // the last; the second begins at about 250 and is. With ms = 0 there is exactly one try.
        const bool last = ReadClockMs() >= untilMs;  // as Poll: the last look begins after the time is up
        ::testing::AssertionResult result = check();
        if (result || last) {
            // Failed waits are noted as well as met ones, and the time includes the last check, so
            // it can exceed the bound.
            NoteWait(where, ms, ReadClockMs() - startedMs, static_cast<bool>(result));
            return result;
        }
        SleepMs(kPollEveryMs);
    }
}

// --- Stand-in pictures ---------------------------------------------------------------------

bool WriteStandIn(const std::string& path, int width, int height,
                  const std::vector<uint32_t>& colours, bool columns) {
    Picture picture(width, height, kKey);
    const long bands = static_cast<long>(colours.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Splits the picture into equal bands, rows by default or columns when asked. With 3
            // colours over 1080 rows, row 359 gives 1077 / 1080 = 0 and row 360 gives 1, so each
            // band is 360 rows high. The index stays below the number of colours because x < width
            // and y < height; colours must not be empty.
            const uint32_t rgb = colours[columns ? x * bands / width : y * bands / height];
            // The narrowing casts keep the low eight bits: 0x123456 shifted by 16 gives 0x12, by 8
            // gives 0x1234 cut to 0x34, and unshifted is cut to 0x56.
            picture.At(x, y) = Rgb{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                   static_cast<uint8_t>(rgb)};
        }
    }
    return WriteBmp(path, picture);
}

::testing::AssertionResult MakeStandInData(const std::string& dir) {
    // A folder that already exists is no error here, so this can run again over the same dir; a
    // real failure throws instead of returning a failed result.
    std::filesystem::create_directories(dir + "/DATA");
    if (!WriteStandIn(dir + "/DATA/bushi.bmp", 556, 1080, {kBody, kSwordAtRest, kSwordSwinging}) ||
        !WriteStandIn(dir + "/DATA/hana.bmp", 120, 24,
                      {kPetal, kPetalHalf, kPetalUnused, kDecoy, kDecoyCut}, true)) {
        return ::testing::AssertionFailure() << "cannot write the stand-in pictures in " << dir << "/DATA";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartOverStandIns(Child* child) {
    const std::string dir = settings.scratch + "/standin";
    const ::testing::AssertionResult made = MakeStandInData(dir);
    return made ? Holds(StartWithWindow(child, dir)) : made;
}

// The seed is fixed, so equal counts give equal bytes and a shorter result is the beginning of a
// longer one. A count of 0 or less gives an empty string.
std::string MakeJunk(int count) {
    std::string bytes;
    uint64_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        // The seed stays below 2^31 and the multiplier is below 2^31, so the product fits in 64
        // bits. The first step turns 12345 into 1406932606; modulo 90 that is 46, and 32 + 46 = 78
        // makes the first byte 'N'. Bytes run from 32 to 121, so none is a zero or a line end.
        seed = (seed * 1103515245u + 12345u) % 2147483648u;
        bytes.push_back(static_cast<char>(32 + seed % 90));
    }
    return bytes;
}

// --- The title screen and play ---------------------------------------------------------------

::testing::AssertionResult CheckBoxCoversRow(Window window, int top) {
    std::string reason;
    const std::optional<Shot> shot = ReadShot(window, {}, &reason);
    if (!shot) {
        return ::testing::AssertionFailure() << reason;
    }
    const int bottom = top + kRowBoxHeightPx - 1;
    const long area = (kRowBoxRightPx + 1) * kRowBoxHeightPx;
    const Bounds grey = BoundsOf(*shot, {kGrey});
    // The bounds alone would be satisfied by a few grey pixels at the extremes, so the checks
    // below also ask for more than half the box to be grey and for nothing but grey and white in
    // it.
    if (grey.left != 0 || grey.top != top || grey.right != kRowBoxRightPx || grey.bottom != bottom) {
        return ::testing::AssertionFailure() << "grey spans " << Describe(grey)
                                             << " (left top right bottom), not columns 0.." << kRowBoxRightPx
                                             << " of rows " << top << ".." << bottom;
    }
    if (grey.count * 2 <= area) {
        return ::testing::AssertionFailure() << "only " << grey.count << " of the box's " << area
                                             << " pixels are grey";
    }
    // This is a second read of the window, cut to the box so that colours elsewhere do not count.
    const std::optional<Shot> box = ReadShot(window, {0, top, kRowBoxRightPx + 1, kRowBoxHeightPx}, &reason);
    if (!box) {
        return ::testing::AssertionFailure() << reason;
    }
    const long other = CountOtherColours(*box, {kGrey, kWhite});
    if (other != 0) {
        return ::testing::AssertionFailure() << other << " pixels of the box are neither grey nor white";
    }
    return ::testing::AssertionSuccess();
}

// Fits the largest 4:3 rectangle into the area and centres it. For 1000 x 600, widthFit is 384000
// and heightFit 480000, so the width becomes 800 and x 100. For 640 x 600 the height becomes 480
// and y 60. An exact fit takes the second branch and leaves no margin.
Place PlaceOf(int width, int height) {
    Place place{0, 0, width, height};
    const long widthFit = static_cast<long>(height) * kGameWidthPx;
    const long heightFit = static_cast<long>(width) * kGameHeightPx;
    if (widthFit < heightFit) {
        place.width = static_cast<int>(widthFit / kGameHeightPx);
        place.x = (width - place.width) / 2;
    } else {
        place.height = static_cast<int>(heightFit / kGameWidthPx);
        place.y = (height - place.height) / 2;
    }
    return place;
}

std::optional<Shot> ReadPicture(Window window, std::string* reason) {
    const std::optional<Shot> shot = ReadShot(window, {}, reason);
    if (!shot) {
        return std::nullopt;
    }
    const Place place = PlaceOf(shot->width, shot->height);
    Shot picture{0, 0, kGameWidthPx, kGameHeightPx, {}};
    picture.rgb.reserve(static_cast<size_t>(kGameWidthPx) * kGameHeightPx);
    for (int y = 0; y < kGameHeightPx; ++y) {
        // Samples at the centre of each frame pixel. At a height of 960, rows 0 and 1 read window
        // rows 1 and 3; at 480 each row reads itself. As 2y + 1 is less than 960, the offset stays
        // below place.height.
        const int windowY = place.y + static_cast<int>((2L * y + 1) * place.height / (2L * kGameHeightPx));
        for (int x = 0; x < kGameWidthPx; ++x) {
            const int windowX = place.x + static_cast<int>((2L * x + 1) * place.width / (2L * kGameWidthPx));
            picture.rgb.push_back(shot->At(windowX, windowY));
        }
    }
    return picture;
}

int GreyPercentOfRowBox(const Shot& picture, int top) {
    long grey = 0;
    long all = 0;
    // Leaves kBoxEdgePx pixels out on all four sides. The coordinates are those of the 640 x 480
    // frame, so a picture from ReadPicture fits whatever the window's size. The box must be larger
    // than its edges, or the division below would be by zero.
    for (int y = top + kBoxEdgePx; y < top + kRowBoxHeightPx - kBoxEdgePx; ++y) {
        for (int x = kBoxEdgePx; x <= kRowBoxRightPx - kBoxEdgePx; ++x) {
            grey += picture.At(x, y) == kGrey ? 1 : 0;
            all += 1;
        }
    }
    return static_cast<int>(grey * 100 / all);
}

::testing::AssertionResult CheckPlayShows(const Shot& shot, uint32_t sword) {
    // One white or yellow pixel anywhere in the shot is enough to fail. CheckTitleShows needs a
    // yellow one, so the two checks cannot both hold for the same pixels.
    const long texts = CountColours(shot, {kWhite, kYellow});
    if (texts != 0) {
        return ::testing::AssertionFailure() << texts << " white or yellow pixels remain";
    }
    const uint32_t seen = shot.At(kSwordX, kSwordY);
    if (seen != sword) {
        return ::testing::AssertionFailure() << "(" << kSwordX << "," << kSwordY << ") reads "
                                             << FormatRgb(seen) << ", not " << FormatRgb(sword);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CheckPlayShows(Window window, uint32_t sword) {
    std::string reason;
    const std::optional<Shot> shot = ReadShot(window, {}, &reason);
    return shot ? CheckPlayShows(*shot, sword) : ::testing::AssertionFailure() << reason;
}

::testing::AssertionResult CheckTitleShows(Window window) {
    std::string reason;
    const std::optional<Shot> shot = ReadShot(window, {}, &reason);
    if (!shot) {
        return ::testing::AssertionFailure() << reason;
    }
    return CountColours(*shot, {kYellow}) != 0 ? ::testing::AssertionSuccess()
                                                : ::testing::AssertionFailure() << "no yellow credit line";
}

::testing::AssertionResult ClickIntoPlay(Window window) {
    if (const ::testing::AssertionResult pointed = Holds(PointAt(window, 100, 340)); !pointed) {
        return pointed;
    }
    // The click waits until the row is drawn as chosen, because the pointer having arrived does
    // not mean the game has redrawn yet.
    if (const ::testing::AssertionResult chosen =
            PollUntil(kPointerWaitMs, [&] { return CheckBoxCoversRow(window, 320); });
        !chosen) {
        return ::testing::AssertionFailure() << "易しい's row is not chosen: " << chosen.message();
    }
    Click();
    return PollUntil(kPlayWaitMs, [&] { return CheckPlayShows(window, kSwordAtRest); });
}

// --- main ----------------------------------------------------------------------------------

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so this loop sees what is left.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        for (auto [flag, field] : {std::pair{"--game=", &settings.game}, {"--root=", &settings.root},
                                   {"--launcher=", &settings.launcher}, {"--shots=", &settings.shots}}) {
            // rfind from position 0 tests for a prefix. Paths are made absolute because children
            // start in working folders of their own, where a relative path would lead elsewhere.
            if (argument.rfind(flag, 0) == 0) {
                *field = std::filesystem::absolute(argument.substr(std::strlen(flag))).string();
            }
        }
    }
    if (settings.root.empty() || (settings.game.empty() && settings.launcher.empty())) {
        std::cerr << "usage: e2e_tests --root=REPOSITORY [--game=SOLMETO] [--launcher=INSTALLED_LAUNCHER]"
                     " [--shots=FOLDER] [GoogleTest flags]\n";
        return 2;
    }
    // Opened before the scratch folder is made, so that leaving here leaves no folder behind.
    if (!OpenDriverDisplay()) {
        std::cerr << "e2e_tests: cannot open the display (run it through tests/with_xvfb.sh)\n";
        return 2;
    }

    std::string folder = "/tmp/solmeto-e2e-XXXXXX";
    // mkdtemp replaces the trailing Xs in the string's own buffer, so folder holds the real name
    // afterwards.
    if (mkdtemp(folder.data()) == nullptr) {
        std::cerr << "e2e_tests: cannot make a scratch folder\n";
        return 2;
    }
    settings.scratch = folder;
    settings.runtime = folder + "/runtime";
    mkdir(settings.runtime.c_str(), 0700);
    if (const char* artifacts = getenv("E2E_ARTIFACTS")) {
        settings.artifacts = std::filesystem::absolute(artifacts).string();
    }
    // Set before the tests run, since children start from this program's environment plus their
    // own changes.
    setenv("LC_ALL", "C", 1);
    setenv("XDG_RUNTIME_DIR", settings.runtime.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    std::cout << "# display " << DisplayString(display) << ", scratch folder " << settings.scratch << "\n";

    const int result = RUN_ALL_TESTS();

    ReportWaits();
    // Children go first, as their logs and runtime folder lie in the scratch folder removed below.
    // Releasing the inputs needs the connection, so it comes before the display is closed.
    StopLiveChildren();
    ReleaseInputs();
    XCloseDisplay(display);
    if (!settings.artifacts.empty()) {
        std::filesystem::create_directories(settings.artifacts);
        for (const char* log : {"game.log", "openbox.log"}) {
            std::error_code ignored;
            // The error_code form keeps a log that does not exist, such as openbox.log when no
            // window manager ran, from throwing and losing the test result.
            std::filesystem::copy_file(settings.scratch + "/" + log, settings.artifacts + "/" + log,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(settings.scratch, ignored);
    return result;
}
