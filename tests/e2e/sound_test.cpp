// The game's sound as a player hears it: the real binary plays through a
// real sound server (a private PulseAudio, or PipeWire with WirePlumber and
// pipewire-pulse, each with a null sink; tests/e2e/sound_server.h), and the
// tests listen to the sink's monitor. The stand-in sounds are steady tones
// of four pitches, so that which sound plays, and for how long, can be told
// from the recording: silence on the title screen, the swing on every fresh
// press in play and once only while the button is held, the hit when a
// petal is cut, nothing while the game is held and the rest of the sound
// after. Without any sound server the game plays silent.

// e2e.h first: it brings GoogleTest in before Xlib.
// clang-format off
#include "tests/e2e/e2e.h"
#include "tests/e2e/sound_server.h"
// clang-format on

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "tools/picture.h"
#include "tools/wave.h"

namespace {

// A stand-in sound: a tone of one pitch at kToneLevel, with short ramps.
struct ToneSound {
    const char* file;
    double hz;
    int lengthMs;
};
// The swing lasts long enough for the game to be held while it sounds.
constexpr ToneSound kSwing{"tm2_swing000.wav", 500.0, 800};
constexpr ToneSound kHit{"tm2_hit000.wav", 1100.0, 300};
constexpr ToneSound kMetalHit{"tm2_metalhit001.wav", 1700.0, 300};
constexpr ToneSound kPut{"tm2_put003.wav", 2300.0, 300};
constexpr int kToneRateHz = 44100;  // the stand-ins' rate, converted by the game at load
constexpr int kToneRampMs = 5;      // fade in and out, so that a start is no click
constexpr double kToneLevel = 0.4;  // of full scale
constexpr double kHeardLevel = 0.15;     // a tone at least this loud is heard
// A tone sounds for about its length: its ramps, and the samples of its
// waves that pass near zero, are not told from silence.
constexpr int kLengthSlackMs = 15;
// A machine too busy to feed the game's stream in time has the server
// report the underrun and drop what it was late for, so the tone lasts less
// though the game played all of it. Such a tone still counts as whole when
// at most this share of it is missing and, while it sounded, the server
// reported the tests' own reference stream running dry too, or its whole
// graph late: a game that stops feeding its stream underruns alone.
constexpr double kDroppedAtMostPercent = 50.0;

// Of a stretch of time, the share the recording must hold samples of for
// its silence to count: the sink's clock and the machine's drift apart a little.
constexpr double kWholeRecordingPercent = 95.0;
constexpr int kHeardWaitMs = 2000;   // for a sound to reach the recording, on a loaded machine
constexpr int kQuietWaitMs = 3000;   // for whatever sounds to end
constexpr int kQuietSpanMs = 200;    // silence this long counts as quiet
constexpr int kTitleListenMs = 1500;  // on the title screen; the longest stand-in lasts 800 ms
constexpr int kHeldPressMs = 2000;   // a held press: over twice the swing
constexpr int kPressGapMs = 150;     // after a swing has ended, before the next press
constexpr int kSwingPresses = 3;
constexpr int kCutWaitMs = 60000;    // for a petal to be caught in the blade's band
// For a cut petal's halves to show: a cut whose halves a slow look missed
// would count as a press that cut nothing, and its hit as one without a cut.
constexpr int kHalvesWaitMs = 3000;
constexpr int kHoldMs = 1500;        // held: longer than the whole swing
constexpr int kFocusWaitMs = 2000;
// The band a fresh press cuts in: petal centres between rows 208 and 268.
// A press is sent while the centre is in the band's upper part, so that the
// petal is still inside it when the game reads the press.
constexpr int kBandAimTopPx = 210;
constexpr int kBandAimBottomPx = 236;
constexpr int kLookEveryMs = 4;

constexpr uint64_t kNsPerMs = 1000000ull;

std::string WriteToneSounds(const std::string& dir) {
    for (const ToneSound& sound : {kSwing, kHit, kMetalHit, kPut}) {
        const int frames = kToneRateHz * sound.lengthMs / 1000;
        const int ramp = kToneRateHz * kToneRampMs / 1000;
        std::vector<int16_t> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            const double gain = std::min({1.0, static_cast<double>(i) / ramp,
                                          static_cast<double>(frames - 1 - i) / ramp});
            samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(
                32767.0 * kToneLevel * gain * std::sin(2.0 * M_PI * sound.hz * i / kToneRateHz)));
        }
        if (!WriteWav(dir + "/DATA/" + sound.file, kToneRateHz, samples)) {
            return std::string("cannot write ") + sound.file;
        }
    }
    return "";
}

// The stand-in swordsman with the petals' path left clear: each of its three
// 556 x 360 frames is the key but for a patch of the frame's colour over the
// spot where play is told apart (kSwordX, kSwordY), so that a petal crossing
// the blade's band can be seen.
std::string WriteClearSwordsman(const std::string& dir) {
    constexpr int kFrameWidthPx = 556;
    constexpr int kFrameHeightPx = 360;
    constexpr int kFrameLeftPx = 84;  // where the game draws the frames' left ...
    constexpr int kFrameTopPx = 120;  // ... and top edges
    constexpr int kPatchHalfPx = 12;
    Picture sheet(kFrameWidthPx, 3 * kFrameHeightPx, kKey);
    const uint32_t colours[] = {kBody, kSwordAtRest, kSwordSwinging};
    for (int frame = 0; frame < 3; ++frame) {
        const uint32_t rgb = colours[frame];
        for (int y = std::max(kSwordY - kPatchHalfPx, kFrameTopPx); y < kSwordY + kPatchHalfPx; ++y) {
            for (int x = kSwordX - kPatchHalfPx; x < kSwordX + kPatchHalfPx; ++x) {
                sheet.At(x - kFrameLeftPx, frame * kFrameHeightPx + y - kFrameTopPx) =
                    Rgb{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
            }
        }
    }
    return WriteBmp(dir + "/DATA/bushi.bmp", sheet) ? "" : "cannot write the clear swordsman";
}

uint64_t AddMs(uint64_t ns, int ms) {
    return ns + static_cast<uint64_t>(ms) * kNsPerMs;
}

// A tone heard whole: it lasted at least as long as the sound, and sounded
// no longer. A server that falls behind the game either plays the rest late,
// after a dropout (the tone lasts longer), or drops what it was given for the
// time it lost (it sounds for less); neither shortens how long it lasts, as a
// sound cut off would, or lengthens how long it sounds, as one played again would.
::testing::AssertionResult IsWhole(const ToneSpan& span, const ToneSound& sound, int slackMs = kLengthSlackMs) {
    if (span.lastingMs < sound.lengthMs - slackMs || span.soundingMs > sound.lengthMs + slackMs) {
        return ::testing::AssertionFailure() << "the " << sound.lengthMs << " ms sound sounded for " << span.soundingMs
                                             << " ms over " << span.lastingMs << " ms";
    }
    return ::testing::AssertionSuccess();
}

std::string DescribeSpans(const std::vector<ToneSpan>& spans, uint64_t fromNs) {
    std::string text;
    for (const ToneSpan& span : spans) {
        text += " [" + std::to_string((static_cast<int64_t>(span.startNs) - static_cast<int64_t>(fromNs)) / 1000000) +
                " ms, " + std::to_string(static_cast<int>(span.soundingMs)) + " ms long]";
    }
    return text.empty() ? " none" : text;
}

// --- Through each server -----------------------------------------------------------

class ThroughSoundServers : public ::testing::TestWithParam<SoundServerKind> {
protected:
    void SetUp() override {
        ReleaseInputs();
        static int runs = 0;
        folder = settings.scratch + "/sound-" + NameSoundServer(GetParam()) + "-" + std::to_string(++runs);
        // At the log level that reports the server's underruns.
        ASSERT_EQ(StartSoundServer(GetParam(), folder + "/server", &server, true), "");
        ASSERT_EQ(StartRecording(server, &recording), "");
        ASSERT_EQ(StartReferenceStream(server, &reference), "");
        const std::string dir = folder + "/game";
        ASSERT_TRUE(MakeStandInData(dir));
        ASSERT_EQ(WriteToneSounds(dir), "");
        ASSERT_EQ(WriteClearSwordsman(dir), "");
        ASSERT_EQ(StartWithWindow(&copy, dir, MakeSoundClientEnv(server), folder + "/game.log"), "");
        windowNs = ReadMonotonicNs();
    }
    void TearDown() override {
        ReleaseInputs();
        EndGame(&copy);
        StopRecording(&recording);
        StopReferenceStream(&reference);
        if (HasFailure()) {
            std::cout << "# the game's log:\n" << ReadFile(folder + "/game.log");
            if (!settings.artifacts.empty()) {
                const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
                std::string name = std::string(test->name());
                std::replace(name.begin(), name.end(), '/', '-');
                std::filesystem::create_directories(settings.artifacts);
                WriteWav(settings.artifacts + "/" + name + ".wav", recording.rateHz, recording.samples);
            }
        }
        StopSoundServer(&server);
    }

    // The tone heard whole, or shortened only by what a busy machine made
    // the server drop: underrunsBefore is what CountMachineUnderruns gave
    // before the sound began.
    ::testing::AssertionResult CheckHeardWhole(const ToneSpan& span, const ToneSound& sound, long underrunsBefore,
                                               int slackMs = kLengthSlackMs) {
        const ::testing::AssertionResult whole = IsWhole(span, sound, slackMs);
        if (whole || span.soundingMs > sound.lengthMs + slackMs) {
            return whole;
        }
        const long underruns = CountMachineUnderruns(server) - underrunsBefore;
        const double missingPercent = 100.0 * (sound.lengthMs - span.lastingMs) / sound.lengthMs;
        if (underruns > 0 && missingPercent <= kDroppedAtMostPercent) {
            std::cout << "# " << NameSoundServer(server.kind) << " reported " << underruns
                      << " underruns of the reference or its graph while the " << sound.lengthMs
                      << " ms sound played, and it lasted " << span.lastingMs << " ms\n";
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << whole.message() << ", " << missingPercent << " % short, with "
                                             << underruns << " underruns of the reference or the graph meanwhile";
    }

    // Waits until the recording holds everything played up to ns.
    std::string AwaitRecorded(uint64_t ns) {
        return Poll(kHeardWaitMs + static_cast<int>((ns - std::min(ns, ReadMonotonicNs())) / kNsPerMs),
                    [&]() -> std::string {
                        return ReadRecordedUntilNs(recording) >= ns ? "" : "the recording lags";
                    });
    }

    // Waits until the last kQuietSpanMs recorded are silent.
    std::string AwaitQuiet() {
        return Poll(kQuietWaitMs, [&]() -> std::string {
            const uint64_t untilNs = ReadRecordedUntilNs(recording);
            if (untilNs < AddMs(windowNs, kQuietSpanMs)) {
                return "too little recorded";
            }
            const double peak = MeasurePeakLevel(recording, untilNs - kQuietSpanMs * kNsPerMs, untilNs);
            return peak <= kSilenceLevel ? "" : "still sounding (peak " + std::to_string(peak) + ")";
        });
    }

    // The first span of the tone heard from fromNs on, once it has ended;
    // nullopt when none began within kHeardWaitMs.
    std::optional<ToneSpan> AwaitWholeTone(const ToneSound& sound, uint64_t fromNs, int endWaitMs) {
        std::optional<ToneSpan> heard;
        Poll(kHeardWaitMs + endWaitMs, [&]() -> std::string {
            const uint64_t untilNs = ReadRecordedUntilNs(recording);
            const std::vector<ToneSpan> spans = FindTone(recording, sound.hz, fromNs, untilNs, kHeardLevel);
            if (spans.empty()) {
                return "not heard";
            }
            heard = spans.front();
            return spans.front().endNs + kToneEndedMs * kNsPerMs < untilNs ? "" : "still sounding";
        });
        return heard;
    }

    // Points at 易しい's row and clicks into play, then waits for quiet.
    ::testing::AssertionResult EnterPlay() {
        if (::testing::AssertionResult pointed = Holds(PointAt(copy.window, 100, 340)); !pointed) {
            return pointed;
        }
        if (::testing::AssertionResult chosen =
                PollUntil(kPointerWaitMs, [&] { return CheckBoxCoversRow(copy.window, 320); });
            !chosen) {
            return chosen;
        }
        Click();
        if (::testing::AssertionResult playing =
                PollUntil(kPlayWaitMs, [&] { return CheckPlayShows(copy.window, kSwordAtRest); });
            !playing) {
            return playing;
        }
        return Holds(AwaitQuiet());
    }

    std::string folder;
    SoundServer server;
    MonitorRecording recording;
    ReferenceStream reference;
    Child copy;
    uint64_t windowNs = 0;  // when the window was found
};

std::string NameServerTest(const ::testing::TestParamInfo<SoundServerKind>& info) {
    return NameSoundServer(info.param);
}

TEST_P(ThroughSoundServers, TheTitleScreenIsSilentWhileTheGamePlaysToTheSink) {
    // The game's stream is on the server beside the reference, taking its silence.
    EXPECT_EQ(Poll(kHeardWaitMs,
                   [&]() -> std::string {
                       const std::optional<std::string> inputs = RunPactl(server, "list sink-inputs");
                       if (!inputs) {
                           return "pactl cannot list the streams";
                       }
                       const std::string reference =
                           std::string("application.name = \"") + kReferenceStreamName + "\"";
                       return CountOccurrences(*inputs, "Sink Input #") > CountOccurrences(*inputs, reference)
                                  ? ""
                                  : "the game has no stream on the server";
                   }),
              "");
    ASSERT_EQ(PointAt(copy.window, 100, 380), "");
    ASSERT_EQ(PointAt(copy.window, 100, 340), "");
    const uint64_t untilNs = AddMs(windowNs, kTitleListenMs);
    ASSERT_EQ(AwaitRecorded(untilNs), "");
    ASSERT_GE(MeasureRecordedMs(recording, windowNs, untilNs), kTitleListenMs * kWholeRecordingPercent / 100.0)
        << "the recording holds too little of the title screen";
    EXPECT_LE(MeasurePeakLevel(recording, windowNs, untilNs), kSilenceLevel) << "the title screen is not silent";
    // The same stream sounds once there is something to play.
    ASSERT_TRUE(EnterPlay());
    const uint64_t pressNs = ReadMonotonicNs();
    Click();
    EXPECT_TRUE(AwaitWholeTone(kSwing, pressNs, kSwing.lengthMs)) << "a press in play was not heard";
}

TEST_P(ThroughSoundServers, EveryFreshPressInPlaySoundsTheSwingOnceWhole) {
    ASSERT_TRUE(EnterPlay());
    for (int press = 0; press < kSwingPresses; ++press) {
        const long underruns = CountMachineUnderruns(server);
        const uint64_t pressNs = ReadMonotonicNs();
        Click();
        const std::optional<ToneSpan> swing = AwaitWholeTone(kSwing, pressNs, kSwing.lengthMs);
        ASSERT_TRUE(swing) << "press " << press << " was not heard";
        EXPECT_TRUE(CheckHeardWhole(*swing, kSwing, underruns)) << "press " << press;
        SleepMs(kPressGapMs);
    }
    // Held for over twice the swing: one swing, whole, then silence.
    const long underruns = CountMachineUnderruns(server);
    const uint64_t pressNs = ReadMonotonicNs();
    PressButton();
    SleepMs(kHeldPressMs);
    ReleaseButton();
    const uint64_t releaseNs = ReadMonotonicNs();
    ASSERT_EQ(AwaitRecorded(AddMs(releaseNs, kQuietSpanMs)), "");
    const std::vector<ToneSpan> spans = FindTone(recording, kSwing.hz, pressNs, releaseNs, kHeardLevel);
    ASSERT_EQ(spans.size(), 1u) << "swings heard while the button was held:" << DescribeSpans(spans, pressNs);
    EXPECT_TRUE(CheckHeardWhole(spans.front(), kSwing, underruns));
}

TEST_P(ThroughSoundServers, CuttingAPetalSoundsTheHit) {
    ASSERT_TRUE(EnterPlay());
    // A petal is caught by pressing while it crosses the blade's band;
    // decoys are let fall.
    const uint64_t playNs = ReadMonotonicNs();
    uint64_t cutNs = 0;
    long underruns = 0;  // reported before the press that cut
    bool pressedThisPetal = false;
    while (cutNs == 0 && ReadMonotonicNs() < AddMs(playNs, kCutWaitMs)) {
        std::string reason;
        const std::optional<Shot> shot = ReadShot(copy.window, {}, &reason);
        ASSERT_TRUE(shot) << reason;
        const Bounds petal = BoundsOf(*shot, {kPetal});
        const int centre = petal.count > 0 ? (petal.top + petal.bottom) / 2 : -1;
        if (centre < kBandAimTopPx) {
            pressedThisPetal = false;
        }
        if (!pressedThisPetal && centre >= kBandAimTopPx && centre <= kBandAimBottomPx) {
            pressedThisPetal = true;
            underruns = CountMachineUnderruns(server);
            const uint64_t pressNs = ReadMonotonicNs();
            PressButton();
            const std::string halves = Poll(kHalvesWaitMs, [&]() -> std::string {
                const std::optional<Shot> after = ReadShot(copy.window);
                return after && CountColours(*after, {kPetalHalf}) > 0 ? "" : "no halves";
            });
            ReleaseButton();
            if (halves.empty()) {
                cutNs = pressNs;
            }
        }
        SleepMs(kLookEveryMs);
    }
    ASSERT_NE(cutNs, 0u) << "no petal was cut within " << kCutWaitMs << " ms";
    const std::optional<ToneSpan> hit = AwaitWholeTone(kHit, cutNs, kHit.lengthMs);
    ASSERT_TRUE(hit) << "the cut was not heard";
    EXPECT_TRUE(CheckHeardWhole(*hit, kHit, underruns));
    // Only the cut sounded the hit since play began.
    EXPECT_EQ(FindTone(recording, kHit.hz, playNs, cutNs, kHeardLevel).size(), 0u);
}

TEST_P(ThroughSoundServers, NothingSoundsWhileTheGameIsHeldAndTheSwingGoesOnAfter) {
    ASSERT_TRUE(EnterPlay());
    const long underruns = CountMachineUnderruns(server);
    const uint64_t pressNs = ReadMonotonicNs();
    Click();
    ASSERT_EQ(Poll(kHeardWaitMs,
                   [&]() -> std::string {
                       return FindTone(recording, kSwing.hz, pressNs, ReadRecordedUntilNs(recording), kHeardLevel)
                                      .empty()
                                  ? "the swing was not heard"
                                  : "";
                   }),
              "");
    // Held: another window takes the focus, as a player's other program would.
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 600, 200, 100, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    ASSERT_EQ(Poll(kFocusWaitMs,
                   [&]() -> std::string {
                       XSetInputFocus(display, other, RevertToParent, CurrentTime);
                       XSync(display, False);
                       Window focus = 0;
                       int revert = 0;
                       XGetInputFocus(display, &focus, &revert);
                       return focus == other ? "" : "the other window has no focus";
                   }),
              "");
    // The swing stops short: the hold came while it sounded.
    const std::optional<ToneSpan> before = AwaitWholeTone(kSwing, pressNs, kSwing.lengthMs);
    ASSERT_TRUE(before);
    ASSERT_LT(before->lastingMs, kSwing.lengthMs - kLengthSlackMs)
        << "the swing ran to its end: the game did not hold it";
    // Held for longer than the whole swing: a game that went on mixing
    // would sound in it. (A click on the held window would end the hold.)
    const uint64_t heldNs = before->endNs + kToneEndedMs * kNsPerMs;
    SleepMs(kHoldMs);
    const uint64_t backNs = ReadMonotonicNs();
    ASSERT_EQ(AwaitRecorded(backNs), "");
    ASSERT_GE(MeasureRecordedMs(recording, heldNs, backNs), (backNs - heldNs) / 1e6 * kWholeRecordingPercent / 100.0)
        << "the recording holds too little of the hold";
    EXPECT_LE(MeasurePeakLevel(recording, heldNs, backNs), kSilenceLevel) << "something sounded while held";
    XSetInputFocus(display, copy.window, RevertToParent, CurrentTime);
    XSync(display, False);
    const std::optional<ToneSpan> after = AwaitWholeTone(kSwing, backNs, kSwing.lengthMs);
    XDestroyWindow(display, other);
    XSync(display, False);
    ASSERT_TRUE(after) << "the swing did not go on once the game was active again";
    // The rest of the same swing, not a new one.
    const ToneSpan both{before->startNs, after->endNs, before->soundingMs + after->soundingMs,
                        before->lastingMs + after->lastingMs};
    EXPECT_TRUE(CheckHeardWhole(both, kSwing, underruns, 2 * kLengthSlackMs))
        << "heard " << before->soundingMs << " ms before the hold and " << after->soundingMs << " ms after";
}

INSTANTIATE_TEST_SUITE_P(Through, ThroughSoundServers,
                         ::testing::Values(SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire),
                         NameServerTest);

// --- No sound server at all -----------------------------------------------------------

// The default audio driver finds no server (and, on a machine without a
// sound card, no device): the game plays on silent, and starts no server.
TEST(NoSoundServer, TheGamePlaysSilentAndEndsOnEscape) {
    ReleaseInputs();
    const std::string dir = settings.scratch + "/no-sound-server";
    ASSERT_TRUE(MakeStandInData(dir));
    ASSERT_EQ(WriteToneSounds(dir), "");
    const std::string runtime = dir + "/runtime";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    // The PulseAudio client would start a server of its own for a user
    // without one; this one says no, so that none is left behind.
    const std::string clientConfig = dir + "/client.conf";
    WriteFile(clientConfig, "autospawn = no\n");
    const std::string logPath = dir + "/game.log";
    Child copy;
    ASSERT_EQ(StartWithWindow(&copy, dir,
                              {{"XDG_RUNTIME_DIR", runtime},
                               {"SDL_AUDIODRIVER", std::nullopt},
                               {"PULSE_SERVER", std::nullopt},
                               {"PULSE_CLIENTCONFIG", clientConfig},
                               {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                               {"PIPEWIRE_REMOTE", std::nullopt},
                               {"PIPEWIRE_RUNTIME_DIR", std::nullopt}},
                              logPath),
              "");
    ASSERT_EQ(PointAt(copy.window, 100, 340), "");
    ASSERT_TRUE(PollUntil(kPointerWaitMs, [&] { return CheckBoxCoversRow(copy.window, 320); }));
    Click();
    EXPECT_TRUE(PollUntil(kPlayWaitMs, [&] { return CheckPlayShows(copy.window, kSwordAtRest); }));
    PressButton();
    EXPECT_TRUE(PollUntil(kPlayWaitMs, [&] { return CheckPlayShows(copy.window, kSwordSwinging); }));
    ReleaseButton();
    PressEscape(copy.window);
    EXPECT_EQ(ExpectExit(&copy, 0, "Escape"), "");
    ReleaseInputs();
    EndGame(&copy);
    EXPECT_FALSE(std::filesystem::exists(runtime + "/pulse/native")) << "a sound server was started";
}

}  // namespace
