// The real binary on a bad day: no audio device, no Japanese face, no assets
// at all, and each of the ten asset files in turn replaced by a corrupt one.
// Each copy must open its window, go from the title into play on a click,
// keep running, draw what it still has, and end on Escape with status 0.
#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e.h"

namespace {

// How long each copy plays, from the first sight of play, before it is
// checked again: 90 frames, every one of which draws all the pictures play
// uses, after the click into play has played the swing sound, so a fault
// that harms play has shown by then.
constexpr int kRunMs = 1500;
constexpr int kJunkBytes = 5000;
constexpr int kSettleMs = 200;       // between pointing at a row and clicking it
constexpr const char* kSounds[] = {"tm2_hit000.wav", "tm2_put003.wav", "tm2_metalhit001.wav",
                                   "tm2_swing000.wav"};

enum class Spoil { kNone, kTruncated, kEmpty, kJunk, kHugeHeader, kOtherFormat, kFolder };

// What the copy finds missing besides its files.
enum class Lack { kNothing, kAudioDevice, kJapaneseFace };

struct Fault {
    std::string name;    // the test's name
    const char* asset;   // the file spoilt, or nullptr
    Spoil spoil;
    Lack lack;
    bool freshData;      // stand-in pictures and the repository's sounds
    bool expectPicture;  // something other than black shows in play
};

// Writes bytes over the file at offset, keeping the rest.
void Overwrite(const std::string& path, long offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SpoilFile(const std::string& path, Spoil spoil) {
    const bool picture = path.ends_with(".bmp");
    const std::string bytes = ReadFile(path);
    const std::string dir = std::filesystem::path(path).parent_path().string();
    switch (spoil) {
        case Spoil::kNone:
            break;
        case Spoil::kTruncated:
            WriteFile(path, bytes.substr(0, bytes.size() / 2));
            break;
        case Spoil::kEmpty:
            WriteFile(path, "");
            break;
        case Spoil::kJunk:
            WriteFile(path, MakeJunk(kJunkBytes));
            break;
        case Spoil::kHugeHeader:
            // A BMP whose header claims 100000 x 100000 pixels, or a WAV whose
            // data chunk claims 2 GB.
            if (picture) {
                Overwrite(path, 18, std::string("\xa0\x86\x01\x00\xa0\x86\x01\x00", 8));
            } else {
                WriteFile(path, bytes.substr(0, 44));
                Overwrite(path, 40, std::string("\x00\x00\x00\x80", 4));
            }
            break;
        case Spoil::kOtherFormat:
            WriteFile(path, ReadFile(dir + (picture ? "/tm2_hit000.wav" : "/hana.bmp")));
            break;
        case Spoil::kFolder:
            std::filesystem::remove(path);
            std::filesystem::create_directory(path);
            break;
    }
}

// dir/DATA with stand-in pictures and the repository's sounds; "" or why not.
::testing::AssertionResult MakeFreshData(const std::string& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/DATA");
    const std::string data = dir + "/DATA/";
    const bool written =
        WriteStandIn(data + "BG.bmp", 640, 480, {0x102840}) &&
        WriteStandIn(data + "sakura.bmp", 240, 360, {0xD07090}) &&
        WriteStandIn(data + "bushi.bmp", 556, 1080, {kBody, kSwordAtRest, kSwordSwinging}) &&
        WriteStandIn(data + "blur.bmp", 200, 120, {0xE0C0F0}) &&
        WriteStandIn(data + "hana.bmp", 120, 24, {kPetal, kPetalHalf, kPetalUnused, kDecoy, kDecoyCut},
                     true) &&
        WriteStandIn(data + "GAMEOVER.bmp", 600, 160, {0xA02020, 0x602020});
    if (!written) {
        return ::testing::AssertionFailure() << "cannot write the stand-in pictures";
    }
    for (const char* sound : kSounds) {
        std::error_code error;
        std::filesystem::copy_file(settings.root + "/DATA/" + sound, data + sound, error);
        if (error) {
            return ::testing::AssertionFailure() << "cannot copy " << sound << ": " << error.message();
        }
    }
    return ::testing::AssertionSuccess();
}

// The copy runs, and its window shows nothing of the title screen: no text
// and no grey box.
::testing::AssertionResult CheckStillPlaying(Child* copy) {
    if (HasEnded(copy)) {
        return ::testing::AssertionFailure() << "the game has ended with status " << copy->exitCode;
    }
    std::string reason;
    const std::optional<Shot> shot = ReadShot(copy->window, {}, &reason);
    if (!shot) {
        return ::testing::AssertionFailure() << reason;
    }
    const long title = CountColours(*shot, {kWhite, kYellow, kGrey});
    if (title != 0) {
        return ::testing::AssertionFailure() << title << " white, yellow or grey pixels: still the title screen?";
    }
    return ::testing::AssertionSuccess();
}

std::vector<Fault> ListFaults() {
    std::vector<Fault> faults = {
        {"NoAudioDevice", nullptr, Spoil::kNone, Lack::kAudioDevice, true, true},
        {"NoJapaneseFace", nullptr, Spoil::kNone, Lack::kJapaneseFace, true, true},
        {"EveryAssetMissing", nullptr, Spoil::kNone, Lack::kNothing, false, false},
    };
    // Each asset, and the way it is spoilt.
    const std::pair<const char*, Spoil> spoilt[] = {
        {"BG.bmp", Spoil::kTruncated},         {"sakura.bmp", Spoil::kEmpty},
        {"bushi.bmp", Spoil::kHugeHeader},     {"blur.bmp", Spoil::kJunk},
        {"hana.bmp", Spoil::kOtherFormat},     {"GAMEOVER.bmp", Spoil::kFolder},
        {"tm2_hit000.wav", Spoil::kHugeHeader}, {"tm2_put003.wav", Spoil::kJunk},
        {"tm2_metalhit001.wav", Spoil::kOtherFormat}, {"tm2_swing000.wav", Spoil::kEmpty},
    };
    static const char* const kSpoilNames[] = {"", "Truncated", "Empty", "Junk", "HugeHeader",
                                              "OtherFormat", "Folder"};
    for (const auto& [asset, spoil] : spoilt) {
        std::string name = asset;
        name = name.substr(0, name.find('.')) + (name.ends_with(".bmp") ? "Bmp" : "Wav") +
               kSpoilNames[static_cast<int>(spoil)];
        std::erase(name, '_');
        faults.push_back({name, asset, spoil, Lack::kNothing, true, true});
    }
    return faults;
}

class Faults : public ::testing::TestWithParam<Fault> {};

TEST_P(Faults, TheGamePlaysOnAndEndsOnEscape) {
    const Fault& fault = GetParam();
    ASSERT_TRUE(std::filesystem::is_regular_file(settings.root + "/DATA/tm2_hit000.wav"))
        << "the repository's sounds are not there to spoil";
    const std::string dir = settings.scratch + "/fault-" + fault.name;
    std::vector<EnvChange> env;
    if (fault.lack == Lack::kAudioDevice) {
        env.push_back({"SDL_AUDIODRIVER", "no-such-driver"});
    } else if (fault.lack == Lack::kJapaneseFace) {
        env.push_back({"FONTCONFIG_FILE", settings.root + "/tests/no_fonts.conf"});
    }
    if (fault.freshData) {
        ASSERT_TRUE(MakeFreshData(dir)) << "no stand-in DATA/";
    } else {
        std::filesystem::create_directories(dir);
    }
    if (fault.asset != nullptr) {
        SpoilFile(dir + "/DATA/" + fault.asset, fault.spoil);
    }
    ReleaseInputs();
    Child copy;
    ASSERT_TRUE(Holds(StartWithWindow(&copy, dir, env)));
    const ::testing::AssertionResult pointed = Holds(PointAt(copy.window, 100, 340));
    if (!pointed) {
        EndGame(&copy);
        FAIL() << pointed.message();
    }
    // The click counts once the game follows the pointer: the chosen row's
    // grey box shows. Without it the click is tried all the same, and the
    // check below tells whether play began.
    static_cast<void>(PollUntil(kPointerWaitMs, [&]() -> ::testing::AssertionResult {
        const std::optional<Shot> shot = ReadShot(copy.window);
        return shot && CountColours(*shot, {kGrey}) > 0 ? ::testing::AssertionSuccess()
                                                        : ::testing::AssertionFailure() << "no row chosen yet";
    }));
    SleepMs(kSettleMs);
    Click();
    const ::testing::AssertionResult began = PollUntil(kPlayWaitMs, [&] { return CheckStillPlaying(&copy); });
    if (!began) {
        EndGame(&copy);
        FAIL() << "play did not begin: " << began.message();
    }
    SleepMs(kRunMs);
    const ::testing::AssertionResult playing = CheckStillPlaying(&copy);
    if (!playing) {
        EndGame(&copy);
        FAIL() << "after " << kRunMs << " ms of play: " << playing.message();
    }
    if (fault.expectPicture) {
        const std::optional<Shot> shot = ReadShot(copy.window);
        EXPECT_TRUE(shot && CountOtherColours(*shot, {kBlack}) > 0) << "the window is all black";
    }
    PressEscape(copy.window);
    EXPECT_TRUE(Holds(ExpectExit(&copy, 0, "Escape")));
    // A key whose release went astray with the window would end the next copy.
    ReleaseInputs();
    EndGame(&copy);
}

INSTANTIATE_TEST_SUITE_P(Faults, Faults, ::testing::ValuesIn(ListFaults()),
                         [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

}  // namespace
