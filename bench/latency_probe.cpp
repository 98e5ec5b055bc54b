// The delay a player feels between a click and its answer, measured from
// outside on an X display as a player would meet it: the press goes in
// through XTest, and the window is read back after every change XDamage
// reports until the answer shows. The plain paced reference loop and the
// present-at-once reference loop (both bench/latency_loops.cpp) run first;
// then, through a private PulseAudio and a private PipeWire in turn
// (tests/e2e/sound_server.h), the reference for sound (bench/sound_reference.cpp:
// a tone started in the audio callback on the press, 256 frames) and the
// real game in play, where the answer is the swordsman's swinging sword on
// screen and the swing's first samples in the null sink's monitor.
// Prints figures, never judges them; fails only when a subject cannot be
// measured at all.
//
// With --underruns=SECONDS it measures instead, on each server, the
// underruns the server reports while the game is played with a press every
// 150 ms and every core kept busy.
//
// Usage (on a display with openbox, see bench/latency.sh):
//   latency_probe --game=SOLMETO --loops=LATENCY_LOOPS --tone=SOUND_REFERENCE --root=REPOSITORY [--clicks=N]
//   latency_probe --game=SOLMETO --root=REPOSITORY --underruns=SECONDS [--tone=SOUND_REFERENCE]
// (the second with --tone measures the sound reference's underruns too)
#include <SDL.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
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
#include "tests/e2e/sound_server.h"

namespace {

// A full run's clicks: 200 for the screen's figures of the loops, half as
// many again for the sound's figures and the game's screen; --clicks= sets
// the first, and every click count and time budget below follows it.
constexpr int kFullRunClicks = 200;
constexpr int kSoundClicksPer100 = 150;  // the sound's clicks per 100 of the loops'
constexpr int kSwingTimeoutMs = 300;  // a press not answered by then is lost
constexpr int kRestTimeoutMs = 300;   // for the resting picture to return after a release
constexpr int kMaxLostInARow = 12;    // then the subject is given up
// The gap before each press, drawn uniformly, so that presses land at every
// moment of the 16.7 ms frame. The game's gap starts once its swing has
// fallen silent, so that each press finds the sink quiet.
constexpr int kLoopGapMinMs = 40;
constexpr int kLoopGapMaxMs = 120;
constexpr int kGameGapMinMs = 50;
constexpr int kGameGapMaxMs = 150;
constexpr int kSilenceWaitMs = 1500;   // longest wait for quiet; the banner's ring of steel lasts 1.4 s
constexpr int kQuietSpanMs = 30;       // silence this long before a press counts as quiet
// The swing lasts 0.34 s; its first samples reach the sink a few tens of
// milliseconds after the press, which may be after the swing has shown.
constexpr int kSwingSoundMs = 400;
constexpr int kToneSoundMs = 120;      // the reference's tone, 60 ms, and its way to the sink
constexpr int kSoundTimeoutMs = 300;   // a press not heard by then counts as silent
// Of a full run: each reference loop's share, the sound reference's on
// each server, and the game's on each server.
constexpr int kLoopBudgetMs = 60000;
constexpr int kToneBudgetMs = 120000;
constexpr int kGameBudgetMs = 240000;
// The bound the game's click to sound keeps over the 256-frame reference's
// (medians) with its 512-frame mixer: PulseAudio asks for more of a larger
// buffer than PipeWire does.
constexpr double kPulseAudioSoundBoundMs = 15.0;
constexpr double kPipeWireSoundBoundMs = 12.0;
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

// A sample louder than this (of full scale) is sound: the null sink's
// silence is exact zeros.
constexpr double kLoudLevel = 0.01;
// The underrun run: a press every 150 ms, held for 50 ms.
constexpr int kLoadPressEveryMs = 150;
constexpr int kLoadPressHoldMs = 50;

constexpr uint64_t kNsPerMs = 1000000ull;

int loopClicksWanted = kFullRunClicks;  // --clicks=: the loops' clicks this run

int CountSoundClicksWanted() {
    return loopClicksWanted * kSoundClicksPer100 / 100;
}

// A full run's budget, shortened with the clicks.
uint64_t ScaleBudgetNs(int fullMs) {
    return static_cast<uint64_t>(fullMs) * static_cast<uint64_t>(loopClicksWanted) / kFullRunClicks * kNsPerMs;
}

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

// --- Waiting on the display ------------------------------------------------------------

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

// Sleeps until the display has news or deadlineNs. Xlib's queue must be
// empty (TakeDamage).
void AwaitNews(uint64_t deadlineNs) {
    const uint64_t nowNs = NowNs();
    if (nowNs >= deadlineNs) {
        return;
    }
    pollfd fds[1] = {{ConnectionNumber(display), POLLIN, 0}};
    const uint64_t waitNs = deadlineNs - nowNs;
    const timespec timeout{static_cast<time_t>(waitNs / 1000000000ull),
                           static_cast<long>(waitNs % 1000000000ull)};
    ppoll(fds, 1, &timeout, nullptr);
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
uint64_t WaitForLook(const Watch& watch, Look want, uint64_t deadlineNs) {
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
        AwaitNews(deadlineNs);
    }
}

// Lets time pass while the display's events are taken.
void PauseMs(int ms) {
    const uint64_t untilNs = NowNs() + static_cast<uint64_t>(ms) * kNsPerMs;
    while (NowNs() < untilNs) {
        TakeDamage();
        AwaitNews(untilNs);
    }
}

void SendButton(bool down) {
    XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
    XSync(display, False);
}

void ClickHere() {
    SendButton(true);
    PauseMs(kClickHoldMs);
    SendButton(false);
    PauseMs(kClickGapMs);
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
std::string Calibrate(Watch* watch) {
    const Area whole{0, 0, kGameWidthPx, kGameHeightPx};
    for (int attempt = 0; attempt < kCalibrationTries; ++attempt) {
        ClickHere();
        PauseMs(kSettleMs);
        const std::vector<unsigned long> rest = ReadPixels(watch->window, whole);
        SendButton(true);
        PauseMs(kHeldShotMs);
        const std::vector<unsigned long> swing = ReadPixels(watch->window, whole);
        SendButton(false);
        PauseMs(kSettleMs);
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
    bool game = false;   // enters play from the title screen, and has sound
    bool tone = false;   // the sound reference: heard, not watched
    std::optional<SoundServerKind> server;  // the sound server it plays through
};

struct Figures {
    std::vector<double> screenMs;  // press to the answer on screen, per good click
    int lost = 0;                  // presses not answered within kSwingTimeoutMs
    std::vector<double> soundMs;   // press to the first samples of its sound
    int soundingAtPress = 0;       // presses that found the sink still sounding
    int noSound = 0;               // presses with no sound within kSoundTimeoutMs
    std::string renderer;          // the renderer the subject uses
    std::string audio;             // what the sound reference says of its device
    Area square;                   // where it was watched
    size_t changedPixels = 0;      // of the square's, those the answer changes
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// How far into the swing's file its first sample louder than kLoudLevel
// lies: the time the recording is late to tell it by, taken off each press.
double FindSwingOnsetMs(const std::string& path) {
    SDL_AudioSpec wave{};
    Uint8* bytes = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &wave, &bytes, &length) == nullptr || wave.format != AUDIO_S16LSB) {
        return 0.0;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(bytes);
    const size_t count = length / sizeof(int16_t);
    size_t first = 0;
    while (first < count && std::abs(samples[first]) <= kLoudLevel * 32768.0) {
        first += 1;
    }
    SDL_FreeWAV(bytes);
    return static_cast<double>(first / wave.channels) * 1000.0 / wave.freq;
}

// Waits, up to kSilenceWaitMs, for the last kQuietSpanMs recorded to be silent.
void AwaitQuiet(const MonitorRecording& recording) {
    const uint64_t quietByNs = NowNs() + kSilenceWaitMs * kNsPerMs;
    while (NowNs() < quietByNs) {
        const uint64_t untilNs = ReadRecordedUntilNs(recording);
        if (untilNs > kQuietSpanMs * kNsPerMs &&
            MeasurePeakLevel(recording, untilNs - kQuietSpanMs * kNsPerMs, untilNs) <= kLoudLevel) {
            return;
        }
        PauseMs(2);
    }
}

// The sound of each press that found the sink silent: its first sample
// louder than kLoudLevel, less onsetMs.
void TimeSounds(const MonitorRecording& recording, const std::vector<uint64_t>& pressesNs, double onsetMs,
                Figures* figures) {
    for (uint64_t pressNs : pressesNs) {
        if (MeasurePeakLevel(recording, pressNs - kQuietSpanMs * kNsPerMs, pressNs) > kLoudLevel) {
            figures->soundingAtPress += 1;
            continue;
        }
        const uint64_t heardNs =
            FindFirstLouderNs(recording, pressNs, pressNs + kSoundTimeoutMs * kNsPerMs, kLoudLevel);
        if (heardNs == 0) {
            figures->noSound += 1;
            continue;
        }
        figures->soundMs.push_back(ToMs(heardNs - pressNs) - onsetMs);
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

// What a reference program printed after label: its renderer, its audio device.
std::string FindRenderer(const std::string& logPath, const std::string& label) {
    const std::string log = ReadFile(logPath);
    const size_t at = log.find(label);
    if (at == std::string::npos) {
        return "?";
    }
    const size_t from = at + label.size();
    return log.substr(from, log.find('\n', from) - from);
}

// The sound reference: a press in the middle of its window after each
// quiet, timed to its tone's first samples, until enough were heard, its
// time is up or too many in a row were silent.
void MeasureTone(const Child& child, const MonitorRecording& recording, Figures* figures) {
    PointAt(child.window, kGameWidthPx / 2, kGameHeightPx / 2);
    PauseMs(kSettleMs);
    std::vector<uint64_t> pressesNs;
    const uint64_t deadlineNs = NowNs() + ScaleBudgetNs(kToneBudgetMs);
    int silentInARow = 0;
    while (static_cast<int>(pressesNs.size()) < CountSoundClicksWanted() && NowNs() < deadlineNs &&
           silentInARow < kMaxLostInARow) {
        AwaitQuiet(recording);
        PauseMs(std::uniform_int_distribution<int>(kLoopGapMinMs, kLoopGapMaxMs)(gaps));
        const uint64_t pressNs = NowNs();
        SendButton(true);
        PauseMs(kClickHoldMs);
        SendButton(false);
        while (FindFirstLouderNs(recording, pressNs, pressNs + kSoundTimeoutMs * kNsPerMs, kLoudLevel) == 0 &&
               NowNs() < pressNs + kSoundTimeoutMs * kNsPerMs) {
            PauseMs(2);
        }
        PauseMs(kToneSoundMs);
        const bool heard = FindFirstLouderNs(recording, pressNs, pressNs + kSoundTimeoutMs * kNsPerMs, kLoudLevel) != 0;
        silentInARow = heard ? 0 : silentInARow + 1;
        pressesNs.push_back(pressNs);
    }
    PauseMs(kSoundTimeoutMs);
    TimeSounds(recording, pressesNs, 0.0, figures);
}

// Starts the subject (through its sound server, when it has one), finds its
// square and clicks until enough were good, its time is up or too many in a
// row were lost; "" or why it could not be measured at all.
std::string Measure(const Subject& subject, Figures* figures) {
    const std::string folder = settings.scratch + "/" + subject.folder;
    std::filesystem::create_directories(folder + "/runtime");
    chmod((folder + "/runtime").c_str(), 0700);
    const std::string logPath = folder + "/log";
    std::vector<EnvChange> env = {{"XDG_RUNTIME_DIR", folder + "/runtime"},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"WAYLAND_DISPLAY", std::nullopt},
                                  {"SDL_AUDIODRIVER", "dummy"}};
    SoundServer server;
    MonitorRecording recording;
    if (subject.server) {
        std::string reason = StartSoundServer(*subject.server, folder + "/server", &server);
        if (reason.empty()) {
            reason = StartRecording(server, &recording);
        }
        if (!reason.empty()) {
            StopSoundServer(&server);
            return reason;
        }
        const std::vector<EnvChange> client = MakeSoundClientEnv(server);
        env.insert(env.end(), client.begin(), client.end());
    }
    if (subject.game) {
        std::error_code ignored;
        std::filesystem::create_directory_symlink(settings.root + "/DATA", folder + "/DATA", ignored);
    }
    auto stopServer = [&] {
        StopRecording(&recording);
        StopSoundServer(&server);
    };
    Child child = StartProgram(subject.command, folder, env, logPath);
    std::string reason = AwaitWindow(&child);
    if (!reason.empty()) {
        stopServer();
        return reason;
    }
    if (subject.tone) {
        MeasureTone(child, recording, figures);
        StopChild(&child);
        stopServer();
        figures->audio = FindRenderer(logPath, "audio ");
        return figures->soundMs.empty() ? "no press was heard" : "";
    }
    Watch watch;
    watch.window = child.window;
    watch.damage = XDamageCreate(display, watch.window, XDamageReportNonEmpty);
    reason = PointAt(watch.window, kEasyRowX, kEasyRowY);
    if (reason.empty()) {
        PauseMs(kSettleMs);
        reason = Calibrate(&watch);
    }
    figures->square = watch.square;
    figures->changedPixels = watch.changed.size();
    std::vector<uint64_t> pressesNs;
    const uint64_t deadlineNs = NowNs() + ScaleBudgetNs(subject.game ? kGameBudgetMs : kLoopBudgetMs);
    const int wanted = subject.server ? CountSoundClicksWanted() : loopClicksWanted;
    int lostInARow = 0;
    while (reason.empty() && static_cast<int>(figures->screenMs.size()) < wanted && NowNs() < deadlineNs &&
           lostInARow < kMaxLostInARow) {
        if (subject.server) {
            if (!pressesNs.empty()) {
                PauseMs(static_cast<int>(std::max<int64_t>(
                    0, kSwingSoundMs - static_cast<int64_t>((NowNs() - pressesNs.back()) / kNsPerMs))));
            }
            AwaitQuiet(recording);
        }
        const int gapMinMs = subject.game ? kGameGapMinMs : kLoopGapMinMs;
        const int gapMaxMs = subject.game ? kGameGapMaxMs : kLoopGapMaxMs;
        PauseMs(std::uniform_int_distribution<int>(gapMinMs, gapMaxMs)(gaps));
        TakeDamage();
        const uint64_t pressNs = NowNs();
        SendButton(true);
        const uint64_t seenNs = WaitForLook(watch, Look::Swing, pressNs + kSwingTimeoutMs * kNsPerMs);
        SendButton(false);
        if (seenNs == 0) {
            // The results screen, the game-over banner passing over the
            // square, or a window that stopped drawing: click through to
            // play again.
            figures->lost += 1;
            lostInARow += 1;
            for (int i = 0; i < kRecoveryClicks; ++i) {
                ClickHere();
            }
            continue;
        }
        lostInARow = 0;
        pressesNs.push_back(pressNs);
        figures->screenMs.push_back(ToMs(seenNs - pressNs));
        WaitForLook(watch, Look::Rest, NowNs() + kRestTimeoutMs * kNsPerMs);
    }
    // The last presses' sound may still be on its way.
    PauseMs(kSoundTimeoutMs);
    XDamageDestroy(display, watch.damage);
    XSync(display, False);
    if (subject.game) {
        EndGame(&child);
    }
    StopChild(&child);
    if (subject.server) {
        TimeSounds(recording, pressesNs, FindSwingOnsetMs(settings.root + "/DATA/tm2_swing000.wav"), figures);
    }
    stopServer();
    figures->renderer = subject.game ? GameRenderer() : FindRenderer(logPath, "renderer ");
    if (!reason.empty()) {
        return reason;
    }
    return figures->screenMs.empty() ? "no press was answered on screen" : "";
}

// --- Underruns under load ------------------------------------------------------------------

// The game (or the sound reference, with tone) played through the server
// for seconds, a press every kLoadPressEveryMs on 易しい's row (which swings
// in play, and finds its way back from the results), with a busy loop on
// every core; the underruns the server reported meanwhile, or -1 with why
// not in *reason.
long MeasureUnderruns(SoundServerKind kind, const std::string& tone, int seconds, std::string* reason) {
    const std::string folder =
        settings.scratch + "/underruns-" + NameSoundServer(kind) + (tone.empty() ? "-game" : "-reference");
    std::filesystem::create_directories(folder);
    SoundServer server;
    *reason = StartSoundServer(kind, folder + "/server", &server, true);
    if (!reason->empty()) {
        return -1;
    }
    std::error_code ignored;
    std::filesystem::create_directory_symlink(settings.root + "/DATA", folder + "/DATA", ignored);
    std::vector<EnvChange> env = {{"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", std::nullopt}};
    const std::vector<EnvChange> client = MakeSoundClientEnv(server);
    env.insert(env.end(), client.begin(), client.end());
    Child child = StartProgram({tone.empty() ? settings.game : tone}, folder, env, folder + "/game.log");
    *reason = AwaitWindow(&child);
    if (reason->empty()) {
        *reason = PointAt(child.window, kEasyRowX, kEasyRowY);
    }
    if (!reason->empty()) {
        StopSoundServer(&server);
        return -1;
    }
    PauseMs(kSettleMs);
    ClickHere();
    std::vector<Child> load;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < cores; ++i) {
        load.push_back(StartProgram({"sh", "-c", "while :; do :; done"}, folder, {}, folder + "/load.log"));
    }
    const long before = CountUnderruns(server);
    const uint64_t endNs = NowNs() + static_cast<uint64_t>(seconds) * 1000ull * kNsPerMs;
    uint64_t nextNs = NowNs();
    while (NowNs() < endNs && !HasEnded(&child)) {
        SendButton(true);
        PauseMs(kLoadPressHoldMs);
        SendButton(false);
        nextNs += kLoadPressEveryMs * kNsPerMs;
        PauseMs(static_cast<int>(nextNs > NowNs() ? (nextNs - NowNs()) / kNsPerMs : 0));
    }
    const long after = CountUnderruns(server);
    for (Child& busy : load) {
        StopChild(&busy);
    }
    const bool ran = !HasEnded(&child);
    EndGame(&child);
    StopChild(&child);
    StopSoundServer(&server);
    if (!ran) {
        *reason = "the game ended during the run";
        return -1;
    }
    return after - before;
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

void PrintSound(const std::string& name, const Figures& figures) {
    const int uncounted = figures.soundingAtPress + figures.noSound;
    if (figures.soundMs.empty()) {
        std::printf("latency click-to-sound, %s: no figures (%d presses, none heard)\n", name.c_str(), uncounted);
        return;
    }
    std::printf(
        "latency click-to-sound, %s: median %.1f ms, p90 %.1f ms, p99 %.1f ms over %zu clicks "
        "(%d not counted: %d still sounding at the press, %d silent)\n",
        name.c_str(), Percentile(figures.soundMs, 0.5), Percentile(figures.soundMs, 0.9),
        Percentile(figures.soundMs, 0.99), figures.soundMs.size(), uncounted, figures.soundingAtPress,
        figures.noSound);
}

// The underrun run on each server, one after the other, for the game and,
// when tone names it, the sound reference beside it.
int RunUnderruns(int seconds, const std::string& tone) {
    int status = 0;
    for (SoundServerKind kind : {SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire}) {
        std::vector<std::string> programs = {""};
        if (!tone.empty()) {
            programs.push_back(tone);
        }
        for (const std::string& program : programs) {
            const char* name = program.empty() ? "game" : "256-frame sound reference";
            std::string reason;
            const uint64_t startNs = NowNs();
            const long underruns = MeasureUnderruns(kind, program, seconds, &reason);
            if (underruns < 0) {
                std::printf("underruns, %s, %s: not measured: %s\n", NameSoundServer(kind), name, reason.c_str());
                status = 1;
                continue;
            }
            std::printf("underruns, %s, %s: %ld in %d s, a press every %d ms, every core busy (%.0f s)\n",
                        NameSoundServer(kind), name, underruns, seconds, kLoadPressEveryMs,
                        ToMs(NowNs() - startNs) / 1000.0);
            std::fflush(stdout);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string loops;
    std::string tone;
    std::string underrunSeconds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        for (auto [flag, field] : {std::pair{"--game=", &settings.game}, {"--root=", &settings.root},
                                   {"--loops=", &loops}, {"--tone=", &tone}}) {
            if (argument.rfind(flag, 0) == 0) {
                *field = std::filesystem::absolute(argument.substr(std::strlen(flag))).string();
            }
        }
        if (argument.rfind("--underruns=", 0) == 0) {
            underrunSeconds = argument.substr(std::strlen("--underruns="));
        }
        if (argument.rfind("--clicks=", 0) == 0) {
            loopClicksWanted = std::max(10, std::atoi(argument.c_str() + std::strlen("--clicks=")));
        }
    }
    if (settings.game.empty() || settings.root.empty() ||
        (underrunSeconds.empty() && (loops.empty() || tone.empty()))) {
        std::fprintf(stderr,
                     "usage: latency_probe --game=SOLMETO --root=REPOSITORY (--loops=LATENCY_LOOPS "
                     "--tone=SOUND_REFERENCE | --underruns=SECONDS)\n");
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
    int status = 0;
    if (!underrunSeconds.empty()) {
        status = RunUnderruns(std::max(1, std::atoi(underrunSeconds.c_str())), tone);
    } else {
        std::vector<Subject> subjects = {
            {"plain paced loop", "paced", {loops, "paced"}, false, false, std::nullopt},
            {"present-at-once loop", "at-once", {loops, "at-once"}, false, false, std::nullopt}};
        for (SoundServerKind kind : {SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire}) {
            const std::string server = NameSoundServer(kind);
            subjects.push_back({"256-frame sound reference (" + server + ")", "tone-" + server, {tone}, false, true,
                                kind});
            subjects.push_back({"game (" + server + ")", "game-" + server, {settings.game}, true, false, kind});
        }
        std::vector<Figures> figures(subjects.size());
        for (size_t i = 0; i < subjects.size(); ++i) {
            const Subject& subject = subjects[i];
            const uint64_t startNs = NowNs();
            const std::string reason = Measure(subject, &figures[i]);
            const Figures& got = figures[i];
            if (subject.tone) {
                std::printf("# %s: %s; %.0f s\n", subject.name.c_str(), got.audio.c_str(),
                            ToMs(NowNs() - startNs) / 1000.0);
            } else {
                std::printf("# %s: renderer %s; watched %zu pixels at (%d,%d); %.0f s\n", subject.name.c_str(),
                            got.renderer.c_str(), got.changedPixels, got.square.x, got.square.y,
                            ToMs(NowNs() - startNs) / 1000.0);
            }
            if (!reason.empty()) {
                std::printf("latency, %s: not measured: %s\n", subject.name.c_str(), reason.c_str());
                status = 1;
                continue;
            }
            if (subject.tone) {
                PrintSound(subject.name, got);
            } else {
                PrintScreen(subject.name, got);
                if (i > 0 && !figures[0].screenMs.empty()) {
                    PrintRatio(got, figures[0]);
                }
            }
            if (subject.game) {
                PrintSound(subject.name, got);
                const Figures& reference = figures[i - 1];
                if (!got.soundMs.empty() && !reference.soundMs.empty()) {
                    std::printf("click-to-sound, %s: the game's median less the reference's: %.1f ms (bound %.0f ms)\n",
                                NameSoundServer(*subject.server),
                                Percentile(got.soundMs, 0.5) - Percentile(reference.soundMs, 0.5),
                                *subject.server == SoundServerKind::kPulseAudio ? kPulseAudioSoundBoundMs
                                                                                : kPipeWireSoundBoundMs);
                }
            }
            std::fflush(stdout);
        }
    }
    StopLiveChildren();
    XCloseDisplay(display);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
