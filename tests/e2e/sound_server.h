// Real sound servers for one test or one measurement, as players have them:
// a private PulseAudio with a null sink, or PipeWire with WirePlumber and
// pipewire-pulse and a null sink loaded through it, each on a runtime
// folder, home and session bus of its own, so that nothing of the machine's
// own sound (if it has any) is touched. And the recording of that sink's
// monitor, taken on a thread of its own through libpulse-simple in small
// fragments, each sample stamped with the time it was played, the recording
// stream's own latency taken off. It knows nothing of GoogleTest.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/driver.h"

// --- The servers --------------------------------------------------------------

enum class SoundServerKind { kPulseAudio, kPipeWire };

struct SoundServer {
    SoundServerKind kind = SoundServerKind::kPulseAudio;
    std::string folder;      // everything of this server's, removed with it
    std::string runtime;     // folder/runtime: XDG_RUNTIME_DIR of the server and its clients
    std::string home;        // folder/home: HOME, and the XDG configuration and state under it
    std::string busAddress;  // the session bus PipeWire's parts meet on; empty for PulseAudio
    std::string logPath;     // folder/server.log: what every part of it printed
    std::vector<Child> processes;  // the bus, the daemons, in the order they started
    int rateHz = 0;                // the null sink's rate
};

// "PulseAudio" or "PipeWire", as figures and test names print it.
const char* NameSoundServer(SoundServerKind kind);
// The null sink every client plays to by default; its monitor is recorded.
constexpr const char* kNullSinkName = "out";

// Starts the server in folder (made here) and waits until its null sink
// takes clients; "" or why not (and whatever started is stopped then).
// debugLog has PulseAudio log at its debug level (its underrun reports) and
// pipewire and pipewire-pulse at their info level (their xrun and underflow
// reports); CountUnderruns counts them.
std::string StartSoundServer(SoundServerKind kind, const std::string& folder, SoundServer* server,
                             bool debugLog = false);
// How many times part appears in text.
long CountOccurrences(const std::string& text, const std::string& part);
// The underruns the server has reported in its log so far (see debugLog):
// PulseAudio's implicit underruns of a playback stream, pipewire-pulse's
// underflows sent to its clients and the graph's xruns.
long CountUnderruns(const SoundServer& server);
// The underruns the server has reported in its log so far that no one
// program can cause alone (see debugLog): those of the reference stream
// (StartReferenceStream), and PipeWire's xruns of the whole graph.
long CountMachineUnderruns(const SoundServer& server);
// Stops every process of it, last started first, and removes its folder.
void StopSoundServer(SoundServer* server);
// What a program's environment needs to play through the server as a
// player's does: its runtime folder, its session bus, and no audio driver
// chosen; nothing else of the machine's sound.
std::vector<EnvChange> MakeSoundClientEnv(const SoundServer& server);
// Runs a pactl command against the server: its output, or nullopt when it fails.
std::optional<std::string> RunPactl(const SoundServer& server, const std::string& arguments);

// --- A reference stream -------------------------------------------------------------

// A silent stream of the tests' own beside the game's, fed on a thread of
// its own with half the game's 512-frame buffer. A machine too busy to
// feed the game's stream in time keeps this one from it too, and the server
// reports both; a game that stops feeding its own stream underruns alone.
struct ReferenceStream {
    std::thread feeder;       // writes silence until told to stop
    mutable std::mutex lock;  // guards stopping and failure
    bool stopping = false;
    std::string failure;      // why the feeder stopped early, or ""
};
// The reference's name in the server's reports: its client's and its stream's.
constexpr const char* kReferenceStreamName = "solmeto-reference";
std::string StartReferenceStream(const SoundServer& server, ReferenceStream* stream);
void StopReferenceStream(ReferenceStream* stream);

// --- The sink's monitor, recorded ------------------------------------------------

// Samples are mono, 16-bit, at the sink's rate.
struct MonitorRecording {
    int rateHz = 0;
    std::thread reader;            // takes fragments until told to stop
    mutable std::mutex lock;       // guards everything below
    bool stopping = false;         // the reader is to end
    std::string failure;           // why the reader stopped early, or ""
    std::vector<int16_t> samples;  // everything recorded, from the first fragment
    // After each fragment: the samples recorded so far, and when the last
    // of them was played (CLOCK_MONOTONIC ns).
    std::vector<std::pair<size_t, uint64_t>> marks;
};

uint64_t ReadMonotonicNs();

// Connects to the server's null sink's monitor and starts recording; "" or
// why not.
std::string StartRecording(const SoundServer& server, MonitorRecording* recording);
void StopRecording(MonitorRecording* recording);

// When the recording holds every sample played up to, or 0 before the first.
uint64_t ReadRecordedUntilNs(const MonitorRecording& recording);
// The first time at or after fromNs, and before toNs, that a sample is
// louder than level (a fraction of full scale); 0 for none so far.
uint64_t FindFirstLouderNs(const MonitorRecording& recording, uint64_t fromNs, uint64_t toNs, double level);
// The loudest sample from fromNs to toNs, as a fraction of full scale.
double MeasurePeakLevel(const MonitorRecording& recording, uint64_t fromNs, uint64_t toNs);
// How much of the time from fromNs to toNs the recording holds samples of.
double MeasureRecordedMs(const MonitorRecording& recording, uint64_t fromNs, uint64_t toNs);

// Where a tone of one pitch sounds: spans of the recording, each a run of
// analysis windows in which the tone's amplitude is at least level (a
// fraction of full scale).
struct ToneSpan {
    uint64_t startNs = 0;   // when its first window was played
    uint64_t endNs = 0;     // ... and its last window's last sample
    double soundingMs = 0;  // how long it sounds: first sample to last, dropouts left out
    double lastingMs = 0;   // first sample to last, dropouts and all
};
// No sample louder than this, a fraction of full scale: silence.
constexpr double kSilenceLevel = 0.002;
constexpr int kToneWindowMs = 10;  // the analysis window: 100 Hz apart tell apart
// A span has ended once this long has been recorded after it without the
// tone: longer than the dropouts it bridges.
constexpr int kToneEndedMs = 30 * kToneWindowMs;
std::vector<ToneSpan> FindTone(const MonitorRecording& recording, double hz, uint64_t fromNs, uint64_t toNs,
                               double level);
