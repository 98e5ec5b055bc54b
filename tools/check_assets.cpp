// The asset test: runs the generator into a fresh folder, requires the
// committed asset folder to hold exactly the same ten files, byte for byte,
// and checks each file on its own: its format, its size and frame grid, that
// keyed pictures hold no stray key pixels inside their shapes and nothing
// next to the key colour where they are drawn, that the pictures keep clear
// of where the game needs them clear, and that the sounds are clean (no
// clipping, no offset, silent ends, sensible lengths, matched levels).
// Prints the figures of the sounds. Given the icon folder as well, holds it
// to the generator in the same way (tools/icon_check.cpp). Exit status 0
// when all is well.
//
//   check_assets GENERATOR ASSET_FOLDER SCRATCH_FOLDER [ICON_FOLDER]
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/art.h"
#include "tools/icon.h"
#include "tools/picture.h"
#include "tools/sounds.h"
#include "tools/wave.h"

extern char** environ;

namespace {

using namespace art;

int failures = 0;

void Fail(const std::string& file, const std::string& what) {
    std::printf("FAIL %s: %s\n", file.c_str(), what.c_str());
    ++failures;
}

struct ExpectedPicture {
    const char* name;
    int width, height;  // the whole picture, pixels
    int columns, rows;  // its frame grid
    bool keyed;         // drawn with the key (all but the background)
};

const ExpectedPicture kPictures[] = {
    {"BG.bmp", kScreenWidthPixels, kScreenHeightPixels, 1, 1, false},
    {"sakura.bmp", kTreeWidthPixels, kTreeHeightPixels, 1, 1, true},
    {"bushi.bmp", kSwordsmanFrameWidthPixels * kSwordsmanColumns,
     kSwordsmanFrameHeightPixels * kSwordsmanRows, kSwordsmanColumns, kSwordsmanRows, true},
    {"blur.bmp", kTrailWidthPixels, kTrailHeightPixels, 1, 1, true},
    {"hana.bmp", kPetalFrameSidePixels * kPetalColumns, kPetalFrameSidePixels * kPetalRows,
     kPetalColumns, kPetalRows, true},
    {"GAMEOVER.bmp", kBannerWidthPixels * kBannerColumns, kBannerFrameHeightPixels * kBannerRows,
     kBannerColumns, kBannerRows, true},
};

struct ExpectedSound {
    const char* name;
    double longestSeconds;
};

// The put sound marks each step of the results every 60 frames (a second)
// and is only restarted once it has stopped, so it must be well under that.
const ExpectedSound kSounds[] = {
    {"tm2_hit000.wav", 0.6},
    {"tm2_put003.wav", 0.5},
    {"tm2_metalhit001.wav", 2.0},
    {"tm2_swing000.wav", 0.8},
};

constexpr double kHighestPeakDb = -1.0;      // headroom below full scale
constexpr double kLowestPeakDb = -9.0;       // and not too quiet
constexpr double kLargestOffset = 0.001;     // of full scale: the mean of the samples
constexpr double kLargestEndSample = 0.001;  // of full scale: the very first and last samples
constexpr double kEndSeconds = 0.0005;       // and the first and last half millisecond ...
constexpr double kLargestEndDb = -30.0;      // ... stay this quiet (RMS): no click
constexpr double kLoudnessWindowSeconds = 0.05;
constexpr double kLargestLoudnessSpreadDb = 9.0;  // between the loudest and quietest sound
constexpr int kRateHz = sound::kSoundRateHz;

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool RunGenerator(const std::string& generator, const std::string& folder,
                  const std::string& iconFolder) {
    std::vector<char*> argv = {const_cast<char*>(generator.c_str()),
                               const_cast<char*>(folder.c_str())};
    if (!iconFolder.empty()) {
        argv.push_back(const_cast<char*>(iconFolder.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, generator.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Specks of key enclosed by a frame's drawing, and drawn pixels so dark that
// they would read as a black fringe beside the key.
void CheckKeyedFrame(const std::string& name, const Picture& frame, int index) {
    const std::string where = name + " frame " + std::to_string(index);
    int drawn = 0;
    for (const Rgb c : frame.pixels) {
        if (IsKey(c)) {
            continue;
        }
        ++drawn;
        if (c.r < kDarkestInkLevel && c.g < kDarkestInkLevel && c.b < kDarkestInkLevel) {
            Fail(where, "a pixel next to pure black, which would read as a black fringe");
            return;
        }
    }
    if (drawn == 0) {
        Fail(where, "empty");
        return;
    }
    for (const std::vector<size_t>& hole : SmallHoles(frame, 0, 0, frame.width, frame.height)) {
        const size_t at = hole.front();
        Fail(where, "a stray speck of pure black (" + std::to_string(hole.size()) +
                        " pixels) at (" + std::to_string(at % frame.width) + ", " +
                        std::to_string(at / frame.width) + ")");
    }
}

bool AnyDrawn(const Picture& picture, int left, int top, int right, int bottom) {
    for (int y = std::max(0, top); y <= std::min(picture.height - 1, bottom); ++y) {
        for (int x = std::max(0, left); x <= std::min(picture.width - 1, right); ++x) {
            if (!IsKey(picture.At(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// What the game needs of particular pictures, in screen terms.
void CheckPlacement(const std::string& folder) {
    Picture tree, bushi, banner;
    if (ReadBmp(folder + "sakura.bmp", &tree)) {
        // Petals must be seen to be cut: the tree leaves open every part of
        // the band that a petal can cross.
        const int left = LeftOf(kTreeCentreX, tree.width);
        const int top = TopOf(kTreeCentreY, tree.height);
        if (AnyDrawn(tree, kCutBandLeft - left, kCutBandTop - top, kCutBandRight - left,
                     kCutBandBottom - top)) {
            Fail("sakura.bmp", "the tree reaches into the band where petals are cut");
        }
    }
    if (ReadBmp(folder + "bushi.bmp", &bushi)) {
        const int left = LeftOf(kSwordsmanCentreX, kSwordsmanFrameWidthPixels);
        const int top = TopOf(kSwordsmanCentreY, kSwordsmanFrameHeightPixels);
        const Picture swing = Crop(bushi, 0, kSwordSwingingFrame * kSwordsmanFrameHeightPixels,
                                   kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels);
        const Picture rest = Crop(bushi, 0, kSwordAtRestFrame * kSwordsmanFrameHeightPixels,
                                  kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels);
        const int column = kSwayColumn - left;
        if (!AnyDrawn(swing, column, kCutBandTop - top, column, kCutBandBottom - top)) {
            Fail("bushi.bmp", "the swinging sword does not cross the band where petals are cut");
        }
        if (AnyDrawn(rest, 0, kCutBandTop - top, column + 40, kCutBandBottom - top)) {
            Fail("bushi.bmp", "the sword at rest already lies in front of the band");
        }
    }
    if (ReadBmp(folder + "GAMEOVER.bmp", &banner)) {
        // The two parts share no pixel, and part 0 lies right of part 1.
        double sum0 = 0, sum1 = 0;
        int count0 = 0, count1 = 0;
        for (int y = 0; y < kBannerFrameHeightPixels; ++y) {
            for (int x = 0; x < kBannerWidthPixels; ++x) {
                const bool in0 = !IsKey(banner.At(x, y));
                const bool in1 = !IsKey(banner.At(x, y + kBannerFrameHeightPixels));
                if (in0 && in1) {
                    Fail("GAMEOVER.bmp", "both parts of the banner hold the same pixel");
                    return;
                }
                sum0 += in0 ? x : 0;
                count0 += in0 ? 1 : 0;
                sum1 += in1 ? x : 0;
                count1 += in1 ? 1 : 0;
            }
        }
        if (count0 == 0 || count1 == 0 || sum0 / count0 <= sum1 / count1) {
            Fail("GAMEOVER.bmp", "frame 0 must be the right part of the banner, frame 1 the left");
        }
    }
}

void CheckPicture(const std::string& folder, const ExpectedPicture& expected) {
    const std::string path = folder + expected.name;
    const std::vector<char> bytes = ReadBytes(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        Fail(expected.name, "not a BMP file");
        return;
    }
    auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (u32(14) != 40 || u16(28) != 24 || u32(30) != 0) {
        Fail(expected.name, "not a 24-bit uncompressed BMP with the common 40-byte header");
        return;
    }
    Picture picture;
    if (!ReadBmp(path, &picture)) {
        Fail(expected.name, "unreadable pixels");
        return;
    }
    if (picture.width != expected.width || picture.height != expected.height) {
        Fail(expected.name, "is " + std::to_string(picture.width) + " x " +
                                std::to_string(picture.height) + ", not " +
                                std::to_string(expected.width) + " x " +
                                std::to_string(expected.height));
        return;
    }
    if (!expected.keyed) {
        for (const Rgb c : picture.pixels) {
            if (IsKey(c)) {
                Fail(expected.name, "holds pure black");
                return;
            }
        }
        return;
    }
    const int frameWidth = expected.width / expected.columns;
    const int frameHeight = expected.height / expected.rows;
    for (int i = 0; i < expected.columns * expected.rows; ++i) {
        CheckKeyedFrame(expected.name,
                        Crop(picture, (i % expected.columns) * frameWidth,
                             (i / expected.columns) * frameHeight, frameWidth, frameHeight),
                        i);
    }
}

double Decibels(double level) { return 20.0 * std::log10(std::max(level, 1e-12)); }

// Checks one sound; returns its loudness (the loudest 50 ms, RMS, dBFS),
// none when it cannot be measured.
std::optional<double> CheckSound(const std::string& folder, const ExpectedSound& expected) {
    Sound s;
    if (!ReadWav(folder + expected.name, &s)) {
        Fail(expected.name, "not a RIFF WAVE file");
        return std::nullopt;
    }
    if (s.formatTag != 1 || s.bitsPerSample != 16 || s.rateHz != kRateHz || s.channels != 1) {
        Fail(expected.name, "not 16-bit PCM, mono, at 44100 Hz");
        return std::nullopt;
    }
    const size_t n = s.samples.size();
    const size_t window = static_cast<size_t>(kLoudnessWindowSeconds * s.rateHz);
    const size_t endWindow = static_cast<size_t>(kEndSeconds * s.rateHz);
    if (n < window) {
        Fail(expected.name, "too short to be heard");
        return std::nullopt;
    }
    auto level = [&](size_t i) { return s.samples[i] / 32768.0; };
    auto rms = [&](size_t start, size_t count) {
        double energy = 0.0;
        for (size_t i = start; i < start + count; ++i) {
            energy += level(i) * level(i);
        }
        return std::sqrt(energy / count);
    };
    const double seconds = static_cast<double>(n) / s.rateHz;
    double peak = 0.0, sum = 0.0;
    int clipped = 0;
    for (size_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(level(i)));
        sum += level(i);
        clipped += (s.samples[i] >= 32767 || s.samples[i] <= -32767) ? 1 : 0;
    }
    const double offset = sum / n;
    const double endSample = std::max(std::fabs(level(0)), std::fabs(level(n - 1)));
    const double endLevel = std::max(rms(0, endWindow), rms(n - endWindow, endWindow));
    double loudest = 0.0;
    for (size_t start = 0; start + window <= n; start += window / 4) {
        loudest = std::max(loudest, rms(start, window));
    }
    std::printf(
        "%-20s %.3f s  peak %6.2f dBFS  loudest 50 ms %6.2f dBFS RMS  mean %+.6f  "
        "ends %.4f, first/last 0.5 ms %6.1f dBFS\n",
        expected.name, seconds, Decibels(peak), Decibels(loudest), offset, endSample,
        Decibels(endLevel));
    if (seconds > expected.longestSeconds) {
        Fail(expected.name, "longer than " + std::to_string(expected.longestSeconds) + " s");
    }
    if (clipped > 0 || Decibels(peak) > kHighestPeakDb) {
        Fail(expected.name, "clips or peaks above -1 dBFS");
    }
    if (Decibels(peak) < kLowestPeakDb) {
        Fail(expected.name, "peaks below -9 dBFS");
    }
    if (std::fabs(offset) > kLargestOffset) {
        Fail(expected.name, "has a DC offset");
    }
    if (endSample > kLargestEndSample || Decibels(endLevel) > kLargestEndDb) {
        Fail(expected.name, "does not start and end on silence (it would click)");
    }
    return Decibels(loudest);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s GENERATOR ASSET_FOLDER SCRATCH_FOLDER [ICON_FOLDER]\n",
                     argv[0]);
        return 2;
    }
    const std::string assets = std::string(argv[2]) + "/";
    const std::string fresh = std::string(argv[3]) + "/";
    const std::string icons = argc == 5 ? argv[4] : "";
    const std::string freshIcons = argc == 5 ? fresh + "icons" : "";
    std::error_code ignored;
    std::filesystem::remove_all(fresh, ignored);
    std::filesystem::create_directories(fresh);
    if (!RunGenerator(argv[1], fresh, freshIcons)) {
        std::printf("FAIL: the generator %s did not run to its end\n", argv[1]);
        return 1;
    }
    std::vector<std::string> names;
    for (const ExpectedPicture& p : kPictures) {
        names.push_back(p.name);
    }
    for (const ExpectedSound& s : kSounds) {
        names.push_back(s.name);
    }
    for (const std::string& name : names) {
        const std::vector<char> committed = ReadBytes(assets + name);
        const std::vector<char> made = ReadBytes(fresh + name);
        if (committed.empty()) {
            Fail(name, "missing from " + assets);
        } else if (committed != made) {
            Fail(name,
                 "differs from what the generator makes now (regenerate: cmake --build build "
                 "--target assets)");
        }
    }
    for (const ExpectedPicture& p : kPictures) {
        CheckPicture(assets, p);
    }
    CheckPlacement(assets);
    double loudest = -1e9, quietest = 1e9;
    for (const ExpectedSound& s : kSounds) {
        if (const std::optional<double> loudness = CheckSound(assets, s)) {
            loudest = std::max(loudest, *loudness);
            quietest = std::min(quietest, *loudness);
        }
    }
    if (quietest <= loudest && loudest - quietest > kLargestLoudnessSpreadDb) {
        Fail("sounds", "levels not matched: the loudest is " + std::to_string(loudest - quietest) +
                           " dB above the quietest");
    }
    if (!icons.empty()) {
        for (const std::string& problem : CheckIcons(icons, freshIcons)) {
            Fail("icons", problem);
        }
    }
    std::error_code cleanup;
    std::filesystem::remove_all(fresh, cleanup);
    if (failures > 0) {
        std::printf("%d problem(s)\n", failures);
        return 1;
    }
    std::printf("all ten assets%s match the generator and pass their checks\n",
                icons.empty() ? "" : " and the icons");
    return 0;
}
