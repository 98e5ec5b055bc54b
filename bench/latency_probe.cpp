// The delay a player feels between a click and its answer, measured from
// outside on an X display as a player would meet it: the press goes in
// through XTest, and the window is read back after every change XDamage
// reports until the answer shows. Three subjects run in turn: the plain
// paced reference loop, the present-at-once reference loop (both
// bench/latency_loops.cpp) and the real game in play, where the answer is the
// swordsman's swinging sword. The game's sound goes to SDL's disk driver, and
// the first samples of the swing's sound are timed in that file as well.
// Prints figures, never judges them; fails only when a subject cannot be
// measured at all.
//
// Usage (on a display with openbox, see bench/latency.sh):
//   latency_probe --game=SOLMETO --loops=LATENCY_LOOPS --root=REPOSITORY
#include <SDL.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/driver.h"

namespace {

constexpr int kGoodClicksWanted = 200;
constexpr int kSwingTimeoutMs = 300;  // a press not answered by then is lost
constexpr int kRestTimeoutMs = 300;   // for the resting picture to return after a release
constexpr int kMaxLostInARow = 12;    // then the subject is given up
// The gap before each press, drawn uniformly, so that presses land at every
// moment of the 16.7 ms frame. The game's gap starts once its swing has
// fallen silent, so that each press finds the sound file quiet.
constexpr int kLoopGapMinMs = 40;
constexpr int kLoopGapMaxMs = 120;
constexpr int kGameGapMinMs = 50;
constexpr int kGameGapMaxMs = 150;
constexpr int kSilenceWaitMs = 1500;   // longest wait for quiet; the banner's ring of steel lasts 1.4 s
// The swing lasts 0.34 s; its first samples reach the file a few tens of
// milliseconds after the press, which may be after the swing has shown.
constexpr int kSwingSoundMs = 400;
constexpr int kLoopBudgetMs = 60000;   // each reference loop's share of the run
constexpr int kGameBudgetMs = 150000;  // the game's share
// Inside 易しい's row on the title screen (rows 321..359, left of column
// 300); a click there starts play, and one on the results screen goes back.
constexpr int kEasyRowX = 100;
constexpr int kEasyRowY = 340;
constexpr int kClickHoldMs = 100;   // long enough for the results screen to skip its reveal
constexpr int kClickGapMs = 250;    // after a click, for the screen it leads to
constexpr int kRecoveryClicks = 4;  // results (skip), back to the title, into play, spare
constexpr int kSettleMs = 600;      // after a click into play, before the pictures are taken
constexpr int kHeldShotMs = 250;    // the trail of a fresh press is gone by then
constexpr int kCalibrationTries = 4;
// The square read back after each change, and its pixels that differ
// between the swinging and the resting sword (the blade is thin).
constexpr int kSquareSidePx = 16;
constexpr int kSquareStepPx = 4;       // the grid the square is looked for on
constexpr int kMinChangedPixels = 24;  // fewer would make a stray petal count
constexpr int kSeenPercent = 90;       // of the changed pixels, for a picture to count as shown
// Where the square is looked for first: right of the slash trail (which
// covers the sword for the first frames of a press) and the petals' path,
// and above the game-over banner at rest, which covers rows 200..279 while
// it waits for the click that splits it. Then anywhere outside the trail,
// then anywhere.
constexpr int kTrailRightPx = 400;   // the trail's box: columns 0..399 ...
constexpr int kTrailBottomPx = 296;  // ... and rows 15..295
constexpr int kBannerRestTopPx = 200;

// The game's sound, as its mixer hands it to SDL's disk driver: 44.1 kHz,
// 16-bit stereo, 1024 frames a write (platform/sound.cpp).
constexpr int kMixRateHz = 44100;
constexpr int kMixChannels = 2;
constexpr int kChunkSamples = 1024 * kMixChannels;
constexpr int kChunkBytes = kChunkSamples * 2;
// Slack between the mixer's copy of the swing and the probe's own conversion.
constexpr int kSampleToleranceLevels = 2;

constexpr uint64_t kNsPerMs = 1000000ull;

uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

double ToMs(uint64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

int damageEventBase = 0;
std::mt19937 gaps(static_cast<unsigned>(NowNs()));  // draws the pause before each press

// --- The sound file ------------------------------------------------------------------

// SDL's disk driver mixes a chunk, writes it and sleeps one chunk's time,
// so the file grows as a sound card would drain it. It writes through stdio,
// whose 4 KiB buffer holds every other chunk until the next one comes: a
// chunk's mixing time is the earlier of its own arrival and the next
// chunk's arrival less one period.
struct SoundFile {
    int file = -1;    // the driver's output, read as it grows
    int notify = -1;  // inotify on it, which wakes the probe at each write
    uint64_t bytesRead = 0;
    std::vector<uint64_t> arrivalNs;  // when each whole chunk was first seen
    std::vector<bool> silent;         // the chunk holds nothing but zeros
    std::vector<bool> swingOpening;   // the chunk is the swing's first sounding one, nothing mixed in
    std::vector<int16_t> swing;       // that chunk of the swing as the mixer writes it
};

// The swing's first sounding chunk, converted as the game converts it.
bool LoadSwingOpening(const std::string& path, std::vector<int16_t>* opening) {
    SDL_AudioSpec wave{};
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    if (SDL_LoadWAV(path.c_str(), &wave, &samples, &bytes) == nullptr) {
        return false;
    }
    SDL_AudioCVT convert{};
    if (SDL_BuildAudioCVT(&convert, wave.format, wave.channels, wave.freq, AUDIO_S16SYS, kMixChannels,
                          kMixRateHz) < 0) {
        SDL_FreeWAV(samples);
        return false;
    }
    std::vector<Uint8> buffer(static_cast<size_t>(bytes) *
                              static_cast<size_t>(std::max(convert.len_mult, 1)));
    std::memcpy(buffer.data(), samples, bytes);
    SDL_FreeWAV(samples);
    convert.buf = buffer.data();
    convert.len = static_cast<int>(bytes);
    if (convert.needed && SDL_ConvertAudio(&convert) != 0) {
        return false;
    }
    const size_t converted = convert.needed ? static_cast<size_t>(convert.len_cvt) : bytes;
    std::vector<int16_t> all(converted / 2);
    std::memcpy(all.data(), buffer.data(), all.size() * 2);
    for (size_t start = 0; start + kChunkSamples <= all.size(); start += kChunkSamples) {
        if (std::any_of(all.begin() + start, all.begin() + start + kChunkSamples,
                        [](int16_t s) { return s != 0; })) {
            opening->assign(all.begin() + start, all.begin() + start + kChunkSamples);
            return true;
        }
    }
    return false;
}

void CloseSoundFile(SoundFile* sound) {
    for (int* fd : {&sound->file, &sound->notify}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

bool OpenSoundFile(SoundFile* sound, const std::string& path) {
    sound->file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    sound->notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return sound->file >= 0 && sound->notify >= 0 &&
           inotify_add_watch(sound->notify, path.c_str(), IN_MODIFY) >= 0;
}

// Takes in every whole chunk written since the last call.
void ReadSoundFile(SoundFile* sound) {
    if (sound->file < 0) {
        return;
    }
    char events[4096];
    while (read(sound->notify, events, sizeof events) > 0) {
    }
    const uint64_t nowNs = NowNs();
    std::vector<int16_t> chunk(kChunkSamples);
    while (pread(sound->file, chunk.data(), kChunkBytes, static_cast<off_t>(sound->bytesRead)) ==
           kChunkBytes) {
        sound->bytesRead += kChunkBytes;
        sound->arrivalNs.push_back(nowNs);
        sound->silent.push_back(std::all_of(chunk.begin(), chunk.end(), [](int16_t s) { return s == 0; }));
        bool same = !sound->swing.empty();
        for (int i = 0; same && i < kChunkSamples; ++i) {
            same = std::abs(chunk[i] - sound->swing[i]) <= kSampleToleranceLevels;
        }
        sound->swingOpening.push_back(same);
    }
}

bool LastChunkSilent(const SoundFile& sound) {
    return sound.silent.empty() || sound.silent.back();
}

// One chunk's time, from the pace the whole run kept.
uint64_t MixedNs(const SoundFile& sound, size_t chunk) {
    const size_t last = sound.arrivalNs.size() - 1;
    if (chunk >= last || last == 0) {
        return sound.arrivalNs[chunk];
    }
    const uint64_t periodNs = (sound.arrivalNs[last] - sound.arrivalNs[0]) / last;
    return std::min(sound.arrivalNs[chunk], sound.arrivalNs[chunk + 1] - periodNs);
}

// --- Waiting on the display and the sound file -------------------------------------------

// What the watched square shows.
enum class Look { Rest, Swing, Other };

struct Watch {
    Window window = 0;
    Damage damage = 0;
    Area square;                      // where swinging and resting differ
    std::vector<size_t> changed;      // the square's pixels that differ, row by row
    std::vector<unsigned long> rest;  // their values in each picture, as the server gives them
    std::vector<unsigned long> swing;
};

std::vector<unsigned long> ReadPixels(Window window, const Area& area) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
    pixels.reserve(static_cast<size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            pixels.push_back(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return pixels;
}

Look ReadLook(const Watch& watch) {
    const std::vector<unsigned long> pixels = ReadPixels(watch.window, watch.square);
    if (pixels.size() != static_cast<size_t>(kSquareSidePx) * kSquareSidePx) {
        return Look::Other;
    }
    size_t swing = 0;
    size_t rest = 0;
    for (size_t i = 0; i < watch.changed.size(); ++i) {
        swing += pixels[watch.changed[i]] == watch.swing[i] ? 1 : 0;
        rest += pixels[watch.changed[i]] == watch.rest[i] ? 1 : 0;
    }
    const size_t enough = (watch.changed.size() * kSeenPercent + 99) / 100;
    if (swing >= enough) {
        return Look::Swing;
    }
    return rest >= enough ? Look::Rest : Look::Other;
}

// Sleeps until the display has news, the sound file grows, or deadlineNs,
// and takes in the sound. Xlib's queue must be empty (TakeDamage).
void AwaitNews(SoundFile* sound, uint64_t deadlineNs) {
    const uint64_t nowNs = NowNs();
    if (nowNs >= deadlineNs) {
        return;
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {sound->notify, POLLIN, 0}};
    const uint64_t waitNs = deadlineNs - nowNs;
    const timespec timeout{static_cast<time_t>(waitNs / 1000000000ull),
                           static_cast<long>(waitNs % 1000000000ull)};
    ppoll(fds, sound->notify >= 0 ? 2 : 1, &timeout, nullptr);
    if (sound->notify >= 0 && (fds[1].revents & POLLIN) != 0) {
        ReadSoundFile(sound);
    }
}

// True when a damage report came in since the last call; drops every other event.
bool TakeDamage() {
    bool damaged = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        damaged = damaged || event.type == damageEventBase + XDamageNotify;
    }
    return damaged;
}

// Reads the square once now and after every change until it shows want:
// the time of that read, or 0 at the deadline.
uint64_t WaitForLook(const Watch& watch, SoundFile* sound, Look want, uint64_t deadlineNs) {
    bool damaged = true;
    while (true) {
        damaged = TakeDamage() || damaged;
        if (damaged) {
            damaged = false;
            XDamageSubtract(display, watch.damage, None, None);
            if (ReadLook(watch) == want) {
                return NowNs();
            }
            continue;
        }
        if (NowNs() >= deadlineNs) {
            return 0;
        }
        AwaitNews(sound, deadlineNs);
    }
}

// Lets time pass while the sound file is still read as it grows.
void PauseMs(SoundFile* sound, int ms) {
    const uint64_t untilNs = NowNs() + static_cast<uint64_t>(ms) * kNsPerMs;
    while (NowNs() < untilNs) {
        TakeDamage();
        AwaitNews(sound, untilNs);
    }
}

void SendButton(bool down) {
    XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
    XSync(display, False);
}

void ClickHere(SoundFile* sound) {
    SendButton(true);
    PauseMs(sound, kClickHoldMs);
    SendButton(false);
    PauseMs(sound, kClickGapMs);
}

// --- Finding the square ----------------------------------------------------------------

struct Region {
    int left;
    int top;
    int right;  // one past the last column
    int bottom;
    bool outsideTrail;
};

int CountChanged(const std::vector<unsigned long>& rest, const std::vector<unsigned long>& swing, int left,
                 int top) {
    int changed = 0;
    for (int y = top; y < top + kSquareSidePx; ++y) {
        for (int x = left; x < left + kSquareSidePx; ++x) {
            const size_t i = static_cast<size_t>(y) * kGameWidthPx + x;
            changed += rest[i] != swing[i] ? 1 : 0;
        }
    }
    return changed;
}

// The square with the most pixels that differ between the two whole-window
// pictures, in the most favourable region that has one with enough; its
// pixels taken into the watch. false when there is none.
bool FindSquare(Watch* watch, const std::vector<unsigned long>& rest,
                const std::vector<unsigned long>& swing) {
    const Region regions[] = {{kTrailRightPx, 0, kGameWidthPx, kBannerRestTopPx, false},
                              {0, 0, kGameWidthPx, kGameHeightPx, true},
                              {0, 0, kGameWidthPx, kGameHeightPx, false}};
    for (const Region& region : regions) {
        int most = 0;
        for (int top = region.top; top + kSquareSidePx <= region.bottom; top += kSquareStepPx) {
            for (int left = region.left; left + kSquareSidePx <= region.right; left += kSquareStepPx) {
                if (region.outsideTrail && left < kTrailRightPx && top < kTrailBottomPx) {
                    continue;
                }
                const int changed = CountChanged(rest, swing, left, top);
                if (changed > most) {
                    most = changed;
                    watch->square = Area{left, top, kSquareSidePx, kSquareSidePx};
                }
            }
        }
        if (most < kMinChangedPixels) {
            continue;
        }
        const Area& square = watch->square;
        for (int y = 0; y < kSquareSidePx; ++y) {
            for (int x = 0; x < kSquareSidePx; ++x) {
                const size_t i = static_cast<size_t>(square.y + y) * kGameWidthPx + square.x + x;
                if (rest[i] != swing[i]) {
                    watch->changed.push_back(static_cast<size_t>(y) * kSquareSidePx + x);
                    watch->rest.push_back(rest[i]);
                    watch->swing.push_back(swing[i]);
                }
            }
        }
        return true;
    }
    return false;
}

// Clicks into play (or, in a loop, just clicks), then takes the window at
// rest and held, and picks the square; "" or why not.
std::string Calibrate(Watch* watch, SoundFile* sound) {
    const Area whole{0, 0, kGameWidthPx, kGameHeightPx};
    for (int attempt = 0; attempt < kCalibrationTries; ++attempt) {
        ClickHere(sound);
        PauseMs(sound, kSettleMs);
        const std::vector<unsigned long> rest = ReadPixels(watch->window, whole);
        SendButton(true);
        PauseMs(sound, kHeldShotMs);
        const std::vector<unsigned long> swing = ReadPixels(watch->window, whole);
        SendButton(false);
        PauseMs(sound, kSettleMs);
        const size_t wholePixels = static_cast<size_t>(kGameWidthPx) * kGameHeightPx;
        if (rest.size() != wholePixels || swing.size() != wholePixels) {
            continue;
        }
        if (FindSquare(watch, rest, swing)) {
            return "";
        }
    }
    return "nothing on screen changes while the button is held";
}

// --- Subjects and figures ---------------------------------------------------------------

struct Subject {
    std::string name;    // as printed
    std::string folder;  // its working folder, inside the scratch folder
    std::vector<std::string> command;
    bool game = false;  // enters play from the title screen, and has sound
};

struct Figures {
    std::vector<double> screenMs;  // press to the answer on screen, per good click
    int lost = 0;                  // presses not answered within kSwingTimeoutMs
    std::vector<double> soundMs;   // press to the swing's first samples
    int soundingAtPress = 0;       // presses that found the sound file still sounding
    int otherSoundFirst = 0;       // presses followed first by some other sound, or a mix
    int noSound = 0;               // presses with no sound within kSwingTimeoutMs
    std::string renderer;          // the renderer the subject uses
    Area square;                   // where it was watched
    size_t changedPixels = 0;      // of the square's, those the answer changes
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// The swing's sound for each press that found the file silent.
void TimeSwingSounds(const SoundFile& sound, const std::vector<uint64_t>& pressesNs, Figures* figures) {
    if (sound.arrivalNs.empty()) {
        return;
    }
    std::vector<uint64_t> mixedNs(sound.arrivalNs.size());
    for (size_t i = 0; i < mixedNs.size(); ++i) {
        mixedNs[i] = MixedNs(sound, i);
    }
    for (uint64_t pressNs : pressesNs) {
        size_t after = 0;
        while (after < mixedNs.size() && mixedNs[after] <= pressNs) {
            after += 1;
        }
        if (after == mixedNs.size()) {
            figures->noSound += 1;
            continue;
        }
        if (after == 0 || !sound.silent[after - 1]) {
            figures->soundingAtPress += 1;
            continue;
        }
        size_t first = after;
        while (first < mixedNs.size() && sound.silent[first] &&
               mixedNs[first] < pressNs + kSwingTimeoutMs * kNsPerMs) {
            first += 1;
        }
        if (first == mixedNs.size() || sound.silent[first]) {
            figures->noSound += 1;
        } else if (!sound.swingOpening[first]) {
            figures->otherSoundFirst += 1;
        } else {
            figures->soundMs.push_back(ToMs(mixedNs[first] - pressNs));
        }
    }
}

// The game says nothing of its renderer, but picks it by one rule: software
// drawing where the display offers no direct rendering (platform/x11.cpp).
std::string GameRenderer() {
    int opcode = 0;
    int event = 0;
    int error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        if (XQueryExtension(display, extension, &opcode, &event, &error)) {
            return "accelerated (the display offers " + std::string(extension) + ")";
        }
    }
    return "software (the display offers no direct rendering)";
}

// The renderer a reference loop printed.
std::string FindRenderer(const std::string& logPath) {
    const std::string log = ReadFile(logPath);
    const std::string label = "renderer ";
    const size_t at = log.find(label);
    if (at == std::string::npos) {
        return "?";
    }
    const size_t from = at + label.size();
    return log.substr(from, log.find('\n', from) - from);
}

// Starts the subject, finds its square and clicks until enough were good,
// its time is up or too many in a row were lost; "" or why it could not be
// measured at all.
std::string Measure(const Subject& subject, Figures* figures) {
    const std::string folder = settings.scratch + "/" + subject.folder;
    std::filesystem::create_directories(folder + "/runtime");
    chmod((folder + "/runtime").c_str(), 0700);
    const std::string logPath = folder + "/log";
    std::vector<EnvChange> env = {{"XDG_RUNTIME_DIR", folder + "/runtime"},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"WAYLAND_DISPLAY", std::nullopt}};
    SoundFile sound;
    if (subject.game) {
        std::error_code ignored;
        std::filesystem::create_directory_symlink(settings.root + "/DATA", folder + "/DATA", ignored);
        const std::string soundPath = folder + "/sound.raw";
        if (!OpenSoundFile(&sound, soundPath) ||
            !LoadSwingOpening(settings.root + "/DATA/tm2_swing000.wav", &sound.swing)) {
            return "cannot set up the sound file or read the swing's sound";
        }
        env.push_back({"SDL_AUDIODRIVER", "disk"});
        env.push_back({"SDL_DISKAUDIOFILE", soundPath});
    }
    Child child = StartProgram(subject.command, folder, env, logPath);
    std::string reason = AwaitWindow(&child);
    if (!reason.empty()) {
        CloseSoundFile(&sound);
        return reason;
    }
    Watch watch;
    watch.window = child.window;
    watch.damage = XDamageCreate(display, watch.window, XDamageReportNonEmpty);
    reason = PointAt(watch.window, kEasyRowX, kEasyRowY);
    if (reason.empty()) {
        PauseMs(&sound, kSettleMs);
        reason = Calibrate(&watch, &sound);
    }
    figures->square = watch.square;
    figures->changedPixels = watch.changed.size();
    std::vector<uint64_t> pressesNs;
    const uint64_t deadlineNs =
        NowNs() + static_cast<uint64_t>(subject.game ? kGameBudgetMs : kLoopBudgetMs) * kNsPerMs;
    int lostInARow = 0;
    while (reason.empty() && static_cast<int>(figures->screenMs.size()) < kGoodClicksWanted &&
           NowNs() < deadlineNs && lostInARow < kMaxLostInARow) {
        if (subject.game) {
            if (!pressesNs.empty()) {
                PauseMs(&sound, static_cast<int>(std::max<int64_t>(
                                    0, kSwingSoundMs - static_cast<int64_t>(
                                                           (NowNs() - pressesNs.back()) / kNsPerMs))));
            }
            const uint64_t quietByNs = NowNs() + kSilenceWaitMs * kNsPerMs;
            ReadSoundFile(&sound);
            while (!LastChunkSilent(sound) && NowNs() < quietByNs) {
                TakeDamage();
                AwaitNews(&sound, quietByNs);
            }
        }
        const int gapMinMs = subject.game ? kGameGapMinMs : kLoopGapMinMs;
        const int gapMaxMs = subject.game ? kGameGapMaxMs : kLoopGapMaxMs;
        PauseMs(&sound, std::uniform_int_distribution<int>(gapMinMs, gapMaxMs)(gaps));
        ReadSoundFile(&sound);
        TakeDamage();
        const uint64_t pressNs = NowNs();
        SendButton(true);
        const uint64_t seenNs = WaitForLook(watch, &sound, Look::Swing, pressNs + kSwingTimeoutMs * kNsPerMs);
        SendButton(false);
        if (seenNs == 0) {
            // The results screen, the game-over banner passing over the
            // square, or a window that stopped drawing: click through to
            // play again.
            figures->lost += 1;
            lostInARow += 1;
            for (int i = 0; i < kRecoveryClicks; ++i) {
                ClickHere(&sound);
            }
            continue;
        }
        lostInARow = 0;
        pressesNs.push_back(pressNs);
        figures->screenMs.push_back(ToMs(seenNs - pressNs));
        WaitForLook(watch, &sound, Look::Rest, NowNs() + kRestTimeoutMs * kNsPerMs);
    }
    // The last presses' sound may still be on its way.
    PauseMs(&sound, kSwingTimeoutMs);
    XDamageDestroy(display, watch.damage);
    XSync(display, False);
    if (subject.game) {
        EndGame(&child);
    }
    StopChild(&child);
    TimeSwingSounds(sound, pressesNs, figures);
    CloseSoundFile(&sound);
    figures->renderer = subject.game ? GameRenderer() : FindRenderer(logPath);
    if (!reason.empty()) {
        return reason;
    }
    return figures->screenMs.empty() ? "no press was answered on screen" : "";
}

void PrintScreen(const std::string& name, const Figures& figures) {
    std::printf(
        "latency click-to-screen, %s: median %.1f ms, p90 %.1f ms, p99 %.1f ms over %zu clicks (%d lost)\n",
        name.c_str(), Percentile(figures.screenMs, 0.5), Percentile(figures.screenMs, 0.9),
        Percentile(figures.screenMs, 0.99), figures.screenMs.size(), figures.lost);
}

void PrintRatio(const Figures& figures, const Figures& paced) {
    std::printf("ratio to the plain paced loop: median %.2f, p99 %.2f\n",
                Percentile(figures.screenMs, 0.5) / Percentile(paced.screenMs, 0.5),
                Percentile(figures.screenMs, 0.99) / Percentile(paced.screenMs, 0.99));
}

void PrintSound(const Figures& figures) {
    const int uncounted = figures.soundingAtPress + figures.otherSoundFirst + figures.noSound;
    if (figures.soundMs.empty()) {
        std::printf("latency click-to-swing-sound, game: no figures (%d presses, none found the swing)\n",
                    uncounted);
        return;
    }
    std::printf(
        "latency click-to-swing-sound, game: median %.1f ms, p90 %.1f ms, p99 %.1f ms over %zu clicks "
        "(%d not counted: %d still sounding at the press, %d another sound first, %d silent)\n",
        Percentile(figures.soundMs, 0.5), Percentile(figures.soundMs, 0.9), Percentile(figures.soundMs, 0.99),
        figures.soundMs.size(), uncounted, figures.soundingAtPress, figures.otherSoundFirst, figures.noSound);
}

}  // namespace

int main(int argc, char** argv) {
    std::string loops;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        for (auto [flag, field] :
             {std::pair{"--game=", &settings.game}, {"--root=", &settings.root}, {"--loops=", &loops}}) {
            if (argument.rfind(flag, 0) == 0) {
                *field = std::filesystem::absolute(argument.substr(std::strlen(flag))).string();
            }
        }
    }
    if (settings.game.empty() || settings.root.empty() || loops.empty()) {
        std::fprintf(stderr, "usage: latency_probe --game=SOLMETO --loops=LATENCY_LOOPS --root=REPOSITORY\n");
        return 2;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!OpenDriverDisplay() || !XQueryExtension(display, "XTEST", &opcode, &event, &error) ||
        !XDamageQueryExtension(display, &damageEventBase, &error)) {
        std::fprintf(stderr,
                     "latency probe: no display with XTest and XDamage (run it through bench/latency.sh)\n");
        return 2;
    }
    std::string folder = "/tmp/solmeto-latency-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "latency probe: cannot make a scratch folder\n");
        return 2;
    }
    settings.scratch = folder;

    const Subject subjects[] = {{"plain paced loop", "paced", {loops, "paced"}, false},
                                {"present-at-once loop", "at-once", {loops, "at-once"}, false},
                                {"game", "game", {settings.game}, true}};
    std::vector<Figures> figures(std::size(subjects));
    int status = 0;
    for (size_t i = 0; i < std::size(subjects); ++i) {
        const uint64_t startNs = NowNs();
        const std::string reason = Measure(subjects[i], &figures[i]);
        const Figures& got = figures[i];
        std::printf("# %s: renderer %s; watched %zu pixels at (%d,%d); %.0f s\n", subjects[i].name.c_str(),
                    got.renderer.c_str(), got.changedPixels, got.square.x, got.square.y,
                    ToMs(NowNs() - startNs) / 1000.0);
        if (!reason.empty()) {
            std::printf("latency click-to-screen, %s: not measured: %s\n", subjects[i].name.c_str(),
                        reason.c_str());
            status = 1;
            continue;
        }
        PrintScreen(subjects[i].name, got);
        if (i > 0 && !figures[0].screenMs.empty()) {
            PrintRatio(got, figures[0]);
        }
        if (subjects[i].game) {
            PrintSound(got);
        }
        std::fflush(stdout);
    }
    StopLiveChildren();
    XCloseDisplay(display);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
