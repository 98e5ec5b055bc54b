// The private sound servers and the recording of their null sink's monitor
// (see sound_server.h).
#include "tests/e2e/sound_server.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

constexpr int kPulseAudioRateHz = 44100;  // PulseAudio's default rate
constexpr int kPipeWireRateHz = 48000;    // PipeWire's default clock
constexpr int kServerWaitMs = 15000;      // for a server to take clients, on a loaded machine
constexpr int kBusWaitMs = 5000;          // for the session bus's socket to appear
// The recording's fragment: 2.7 ms at 48 kHz, so that each sample is
// stamped within a few milliseconds of its playing.
constexpr int kFragmentFrames = 128;
// A tone missing from this many analysis windows in a row still holds its
// span: a dropout of the server's is not the end of a sound, and on a
// loaded machine one was seen to last 133 ms.
constexpr int kToneGapWindows = 25;
// The reference stream's buffer, half the game's mixer as the latency
// bench's sound reference has it, and what it is given at a time.
constexpr int kReferenceBufferFrames = 256;
constexpr int kReferenceWriteFrames = 128;
// Fragments whose arrival bound a sample's playing time: about 0.2 s.
constexpr int kMarksConsulted = 64;

std::string FormatServerAddress(const SoundServer& server) {
    return "unix:" + server.runtime + "/pulse/native";
}

// The environment of the server's own processes.
std::vector<EnvChange> MakeServerEnv(const SoundServer& server) {
    std::vector<EnvChange> env = {{"HOME", server.home},
                                  {"XDG_RUNTIME_DIR", server.runtime},
                                  {"XDG_CONFIG_HOME", server.home + "/.config"},
                                  {"XDG_STATE_HOME", server.home + "/.local/state"},
                                  {"XDG_DATA_HOME", server.home + "/.local/share"},
                                  {"PULSE_SERVER", std::nullopt},
                                  {"PULSE_SINK", std::nullopt},
                                  {"PIPEWIRE_REMOTE", std::nullopt},
                                  {"PIPEWIRE_RUNTIME_DIR", std::nullopt},
                                  {"PIPEWIRE_DEBUG", std::nullopt},
                                  {"DISPLAY", std::nullopt},
                                  {"WAYLAND_DISPLAY", std::nullopt}};
    env.push_back({"DBUS_SESSION_BUS_ADDRESS", server.busAddress.empty()
                                                   ? std::nullopt
                                                   : std::optional<std::string>(server.busAddress)});
    return env;
}

std::string QuoteForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Starts one process of the server; false when it could not.
bool StartPart(SoundServer* server, const std::vector<std::string>& command,
               const std::vector<EnvChange>& extra = {}) {
    std::vector<EnvChange> env = MakeServerEnv(*server);
    env.insert(env.end(), extra.begin(), extra.end());
    Child child = StartProgram(command, server->folder, env, server->logPath);
    if (child.pid <= 0) {
        return false;
    }
    server->processes.push_back(child);
    return true;
}

// "" while every process of the server runs, else which ended.
std::string CheckPartsRun(SoundServer* server) {
    for (Child& child : server->processes) {
        if (HasEnded(&child)) {
            return "a part of the server ended with status " + std::to_string(child.exitCode) + " (see " +
                   server->logPath + ")";
        }
    }
    return "";
}

std::string Fail(SoundServer* server, const std::string& why) {
    const std::string log = ReadFile(server->logPath);
    const std::string tail = log.size() > 2000 ? log.substr(log.size() - 2000) : log;
    StopSoundServer(server);
    return why + "\n" + tail;
}

}  // namespace

const char* NameSoundServer(SoundServerKind kind) {
    return kind == SoundServerKind::kPulseAudio ? "PulseAudio" : "PipeWire";
}

std::vector<EnvChange> MakeSoundClientEnv(const SoundServer& server) {
    return {{"XDG_RUNTIME_DIR", server.runtime},
            {"DBUS_SESSION_BUS_ADDRESS", server.busAddress.empty()
                                             ? std::nullopt
                                             : std::optional<std::string>(server.busAddress)},
            {"SDL_AUDIODRIVER", std::nullopt},
            {"PULSE_SERVER", std::nullopt},
            {"PULSE_SINK", std::nullopt},
            {"PIPEWIRE_REMOTE", std::nullopt},
            {"PIPEWIRE_RUNTIME_DIR", std::nullopt}};
}

std::optional<std::string> RunPactl(const SoundServer& server, const std::string& arguments) {
    // env takes its unsettings before its settings.
    std::string unset;
    std::string set;
    for (const EnvChange& change : MakeServerEnv(server)) {
        if (change.value) {
            set += " " + change.name + "=" + QuoteForShell(*change.value);
        } else {
            unset += " -u " + change.name;
        }
    }
    std::string command = "env" + unset + set;
    command += " pactl --server=" + QuoteForShell(FormatServerAddress(server)) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    if (status != 0) {
        return std::nullopt;
    }
    return output;
}

std::string StartSoundServer(SoundServerKind kind, const std::string& folder, SoundServer* server,
                             bool debugLog) {
    *server = SoundServer{};
    server->kind = kind;
    server->folder = folder;
    server->runtime = folder + "/runtime";
    server->home = folder + "/home";
    server->logPath = folder + "/server.log";
    std::error_code error;
    std::filesystem::create_directories(server->home + "/.config", error);
    std::filesystem::create_directories(server->runtime, error);
    if (error || chmod(server->runtime.c_str(), 0700) != 0) {
        return "cannot make the server's folders in " + folder;
    }
    if (kind == SoundServerKind::kPulseAudio) {
        server->rateHz = kPulseAudioRateHz;
        // Without rewinds: a sink that rewinds what it has mixed, when a
        // stream starts, leaves out of its monitor what it took back.
        std::vector<std::string> command = {
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--log-target=stderr",
            "-L", std::string("module-null-sink sink_name=") + kNullSinkName + " rate=" +
                      std::to_string(server->rateHz) + " norewinds=1",
            "-L", "module-native-protocol-unix auth-anonymous=1"};
        if (debugLog) {
            command.push_back("--log-level=debug");
            command.push_back("--log-time=1");
        }
        if (!StartPart(server, command)) {
            return Fail(server, "cannot start pulseaudio");
        }
    } else {
        server->rateHz = kPipeWireRateHz;
        const std::string bus = folder + "/bus";
        server->busAddress = "unix:path=" + bus;
        if (!StartPart(server, {"dbus-daemon", "--session", "--address=" + server->busAddress, "--nofork",
                                "--nopidfile", "--nosyslog"})) {
            return Fail(server, "cannot start the session bus");
        }
        const std::string busReason = Poll(kBusWaitMs, [&]() -> std::string {
            const std::string ended = CheckPartsRun(server);
            if (!ended.empty()) {
                return ended;
            }
            return std::filesystem::exists(bus) ? "" : "no bus socket yet";
        });
        if (!busReason.empty()) {
            return Fail(server, "the session bus did not come up: " + busReason);
        }
        const std::vector<EnvChange> logLevel = {{"PIPEWIRE_DEBUG", debugLog ? "3" : "2"}};
        if (!StartPart(server, {"pipewire"}, logLevel)) {
            return Fail(server, "cannot start pipewire");
        }
        // WirePlumber and pipewire-pulse give up when PipeWire does not answer yet.
        const std::string socket = server->runtime + "/pipewire-0";
        const std::string socketReason = Poll(kServerWaitMs, [&]() -> std::string {
            const std::string ended = CheckPartsRun(server);
            if (!ended.empty()) {
                return ended;
            }
            return std::filesystem::exists(socket) ? "" : "no PipeWire socket yet";
        });
        if (!socketReason.empty()) {
            return Fail(server, "PipeWire did not come up: " + socketReason);
        }
        if (!StartPart(server, {"wireplumber"}) || !StartPart(server, {"pipewire-pulse"}, logLevel)) {
            return Fail(server, "cannot start wireplumber or pipewire-pulse");
        }
    }
    // Up once its pulse protocol answers; PipeWire's null sink is loaded
    // then, through that protocol, and made the default.
    bool sinkLoaded = kind == SoundServerKind::kPulseAudio;
    const std::string reason = Poll(kServerWaitMs, [&]() -> std::string {
        const std::string ended = CheckPartsRun(server);
        if (!ended.empty()) {
            return ended;
        }
        if (!RunPactl(*server, "info")) {
            return "the server does not answer";
        }
        if (!sinkLoaded) {
            sinkLoaded = RunPactl(*server, std::string("load-module module-null-sink sink_name=") + kNullSinkName +
                                               " rate=" + std::to_string(server->rateHz))
                             .has_value();
            if (!sinkLoaded) {
                return "the null sink does not load";
            }
        }
        const std::optional<std::string> sinks = RunPactl(*server, "list short sinks");
        if (!sinks || sinks->find(std::string("\t") + kNullSinkName + "\t") == std::string::npos) {
            return "no null sink yet";
        }
        if (!RunPactl(*server, std::string("set-default-sink ") + kNullSinkName)) {
            return "the null sink cannot be made the default";
        }
        const std::optional<std::string> info = RunPactl(*server, "info");
        if (!info || info->find(std::string("Default Sink: ") + kNullSinkName + "\n") == std::string::npos) {
            return "the null sink is not the default yet";
        }
        return "";
    });
    if (!reason.empty()) {
        return Fail(server, std::string(NameSoundServer(kind)) + " did not come up: " + reason);
    }
    return "";
}

long CountOccurrences(const std::string& text, const std::string& part) {
    long count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count += 1;
    }
    return count;
}

namespace {

long CountReports(const SoundServer& server, const std::vector<std::string>& reports) {
    const std::string log = ReadFile(server.logPath);
    long count = 0;
    for (const std::string& report : reports) {
        count += CountOccurrences(log, report);
    }
    return count;
}

// Tells a thread of the recording's or the reference's to stop, and waits for it.
void StopThread(std::thread* thread, std::mutex* lock, bool* stopping) {
    if (!thread->joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(*lock);
        *stopping = true;
    }
    thread->join();
}

}  // namespace

long CountUnderruns(const SoundServer& server) {
    return CountReports(server, server.kind == SoundServerKind::kPulseAudio
                                    ? std::vector<std::string>{"Implicit underrun of '"}
                                    : std::vector<std::string>{"UNDERFLOW", "XRun!"});
}

long CountMachineUnderruns(const SoundServer& server) {
    const std::string name = kReferenceStreamName;
    return CountReports(server, server.kind == SoundServerKind::kPulseAudio
                                    ? std::vector<std::string>{"Implicit underrun of '" + name + "'"}
                                    : std::vector<std::string>{"[" + name + "] UNDERFLOW", "XRun!"});
}

void StopSoundServer(SoundServer* server) {
    for (auto child = server->processes.rbegin(); child != server->processes.rend(); ++child) {
        StopChild(&*child);
    }
    server->processes.clear();
    std::error_code ignored;
    if (!server->folder.empty()) {
        std::filesystem::remove_all(server->folder, ignored);
    }
}

// --- The reference stream -------------------------------------------------------------

namespace {

constexpr uint32_t kAny = static_cast<uint32_t>(-1);  // a buffer length the server chooses

// A mono 16-bit stream at the server's rate to or from device, with the
// buffer lengths in bytes; "" or why not.
std::string OpenMonoStream(const SoundServer& server, pa_stream_direction_t direction, const std::string& device,
                           const char* streamName, uint32_t targetLength, uint32_t leastRequest, uint32_t fragment,
                           pa_simple** stream) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<uint32_t>(server.rateHz);
    sampleFormat.channels = 1;
    pa_buffer_attr attributes{};
    attributes.maxlength = kAny;
    attributes.tlength = targetLength;
    attributes.prebuf = kAny;
    attributes.minreq = leastRequest;
    attributes.fragsize = fragment;
    const std::string address = FormatServerAddress(server);
    // The reference plays as a client of its own name; the recording as the tests.
    const char* client = direction == PA_STREAM_PLAYBACK ? kReferenceStreamName : "solmeto tests";
    int error = 0;
    *stream = pa_simple_new(address.c_str(), client, direction, device.c_str(), streamName, &sampleFormat, nullptr,
                            &attributes, &error);
    if (*stream == nullptr) {
        return "cannot open " + device + " for " + streamName + ": " + pa_strerror(error);
    }
    return "";
}

void FeedReference(ReferenceStream* reference, pa_simple* stream) {
    const std::vector<int16_t> silence(kReferenceWriteFrames, 0);
    while (true) {
        {
            std::lock_guard<std::mutex> guard(reference->lock);
            if (reference->stopping) {
                break;
            }
        }
        int error = 0;
        if (pa_simple_write(stream, silence.data(), silence.size() * sizeof(int16_t), &error) < 0) {
            std::lock_guard<std::mutex> guard(reference->lock);
            reference->failure = std::string("feeding the reference: ") + pa_strerror(error);
            break;
        }
    }
    pa_simple_free(stream);
}

}  // namespace

std::string StartReferenceStream(const SoundServer& server, ReferenceStream* reference) {
    pa_simple* stream = nullptr;
    const std::string failure =
        OpenMonoStream(server, PA_STREAM_PLAYBACK, kNullSinkName, kReferenceStreamName,
                       kReferenceBufferFrames * sizeof(int16_t), kReferenceWriteFrames * sizeof(int16_t), kAny, &stream);
    if (!failure.empty()) {
        return failure;
    }
    reference->stopping = false;
    reference->failure.clear();
    reference->feeder = std::thread(FeedReference, reference, stream);
    return "";
}

void StopReferenceStream(ReferenceStream* reference) {
    StopThread(&reference->feeder, &reference->lock, &reference->stopping);
}

// --- The recording ------------------------------------------------------------------

uint64_t ReadMonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

namespace {

void ReadMonitor(MonitorRecording* recording, pa_simple* stream) {
    std::vector<int16_t> fragment(kFragmentFrames);
    while (true) {
        int error = 0;
        if (pa_simple_read(stream, fragment.data(), fragment.size() * sizeof(int16_t), &error) < 0) {
            std::lock_guard<std::mutex> guard(recording->lock);
            recording->failure = std::string("reading the monitor: ") + pa_strerror(error);
            break;
        }
        const uint64_t readNs = ReadMonotonicNs();
        const pa_usec_t latencyUs = pa_simple_get_latency(stream, &error);
        std::lock_guard<std::mutex> guard(recording->lock);
        recording->samples.insert(recording->samples.end(), fragment.begin(), fragment.end());
        const uint64_t latencyNs = latencyUs == static_cast<pa_usec_t>(-1) ? 0 : latencyUs * 1000ull;
        recording->marks.push_back({recording->samples.size(), readNs - std::min(latencyNs, readNs)});
        if (recording->stopping) {
            break;
        }
    }
    pa_simple_free(stream);
}

// When sample i was played; the lock is held. Each mark bounds the time of
// every sample before it from above, and a fragment read late (with its
// latency under-reported) only loosens its bound: the tightest of the next
// kMarksConsulted marks is taken.
uint64_t FindSampleNs(const MonitorRecording& recording, size_t i) {
    auto mark = std::upper_bound(recording.marks.begin(), recording.marks.end(), i,
                                 [](size_t index, const auto& m) { return index < m.first; });
    if (mark == recording.marks.end()) {
        mark = recording.marks.end() - 1;
    }
    int64_t tightest = std::numeric_limits<int64_t>::max();
    for (int consulted = 0; consulted < kMarksConsulted && mark != recording.marks.end(); ++consulted, ++mark) {
        const int64_t framesAfter = static_cast<int64_t>(mark->first) - 1 - static_cast<int64_t>(i);
        const int64_t boundNs =
            static_cast<int64_t>(mark->second) - framesAfter * int64_t{1000000000} / recording.rateHz;
        tightest = std::min(tightest, boundNs);
    }
    return static_cast<uint64_t>(tightest);
}

// The first sample played at or after ns (samples.size() when none yet); the lock is held.
size_t FindSampleAtNs(const MonitorRecording& recording, uint64_t ns) {
    if (recording.marks.empty()) {
        return 0;
    }
    size_t low = 0;
    size_t high = recording.samples.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (FindSampleNs(recording, middle) < ns) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// The time the samples from start to end sound for, from the first sample
// louder than silence to the last, less the silences within of a
// millisecond or more (a server's dropouts), and the time from the first to
// the last with them; the lock is held.
void MeasureSounding(const MonitorRecording& recording, size_t start, size_t end, ToneSpan* span) {
    const double threshold = kSilenceLevel * 32768.0;
    // The windows either side hold the tone's edges.
    const size_t window = static_cast<size_t>(recording.rateHz) * kToneWindowMs / 1000;
    const size_t dropout = static_cast<size_t>(recording.rateHz) / 1000;
    start = start > window ? start - window : 0;
    end = std::min(end + window, recording.samples.size());
    size_t first = end;
    size_t last = 0;
    size_t silent = 0;  // samples of the dropouts between first and last
    size_t quiet = 0;   // the quiet run going on
    for (size_t i = start; i < end; ++i) {
        if (std::abs(static_cast<double>(recording.samples[i])) <= threshold) {
            quiet += 1;
            continue;
        }
        if (first == end) {
            first = i;
        } else if (quiet >= dropout) {
            silent += quiet;
        }
        quiet = 0;
        last = i;
    }
    if (first == end) {
        span->soundingMs = span->lastingMs = 0.0;
        return;
    }
    span->lastingMs = static_cast<double>(last + 1 - first) * 1000.0 / recording.rateHz;
    span->soundingMs = static_cast<double>(last + 1 - first - silent) * 1000.0 / recording.rateHz;
}

}  // namespace

std::string StartRecording(const SoundServer& server, MonitorRecording* recording) {
    pa_simple* stream = nullptr;
    const std::string failure = OpenMonoStream(server, PA_STREAM_RECORD, std::string(kNullSinkName) + ".monitor",
                                               "monitor", kAny, kAny, kFragmentFrames * sizeof(int16_t), &stream);
    if (!failure.empty()) {
        return failure;
    }
    recording->rateHz = server.rateHz;
    recording->stopping = false;
    recording->failure.clear();
    recording->samples.clear();
    recording->marks.clear();
    recording->reader = std::thread(ReadMonitor, recording, stream);
    return "";
}

void StopRecording(MonitorRecording* recording) {
    StopThread(&recording->reader, &recording->lock, &recording->stopping);
}

uint64_t ReadRecordedUntilNs(const MonitorRecording& recording) {
    std::lock_guard<std::mutex> guard(recording.lock);
    return recording.marks.empty() ? 0 : recording.marks.back().second;
}

uint64_t FindFirstLouderNs(const MonitorRecording& recording, uint64_t fromNs, uint64_t toNs, double level) {
    std::lock_guard<std::mutex> guard(recording.lock);
    const double threshold = level * 32768.0;
    const size_t end = FindSampleAtNs(recording, toNs);
    for (size_t i = FindSampleAtNs(recording, fromNs); i < end; ++i) {
        if (std::abs(static_cast<double>(recording.samples[i])) > threshold) {
            return FindSampleNs(recording, i);
        }
    }
    return 0;
}

double MeasurePeakLevel(const MonitorRecording& recording, uint64_t fromNs, uint64_t toNs) {
    std::lock_guard<std::mutex> guard(recording.lock);
    int peak = 0;
    const size_t end = FindSampleAtNs(recording, toNs);
    for (size_t i = FindSampleAtNs(recording, fromNs); i < end; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(recording.samples[i])));
    }
    return peak / 32768.0;
}

double MeasureRecordedMs(const MonitorRecording& recording, uint64_t fromNs, uint64_t toNs) {
    std::lock_guard<std::mutex> guard(recording.lock);
    const size_t count = FindSampleAtNs(recording, toNs) - FindSampleAtNs(recording, fromNs);
    return static_cast<double>(count) * 1000.0 / recording.rateHz;
}

std::vector<ToneSpan> FindTone(const MonitorRecording& recording, double hz, uint64_t fromNs, uint64_t toNs,
                               double level) {
    std::lock_guard<std::mutex> guard(recording.lock);
    std::vector<ToneSpan> spans;
    const size_t window = static_cast<size_t>(recording.rateHz) * kToneWindowMs / 1000;
    const size_t end = FindSampleAtNs(recording, toNs);
    // Goertzel's filter at hz over each window: the tone's amplitude there.
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / recording.rateHz);
    bool inSpan = false;
    int windowsMissed = 0;  // since the tone was last heard in the span
    size_t spanStart = 0;   // the span's first sample
    size_t spanEnd = 0;     // one past its last
    for (size_t start = FindSampleAtNs(recording, fromNs); start + window <= end; start += window) {
        double previous = 0.0;
        double beforePrevious = 0.0;
        for (size_t i = start; i < start + window; ++i) {
            const double next = recording.samples[i] / 32768.0 + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = next;
        }
        const double power =
            previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        const double amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(window);
        if (amplitude >= level) {
            if (!inSpan) {
                spans.push_back({FindSampleNs(recording, start), 0, 0.0});
                spanStart = start;
                inSpan = true;
            }
            spans.back().endNs = FindSampleNs(recording, start + window - 1);
            spanEnd = start + window;
            windowsMissed = 0;
        } else if (inSpan && ++windowsMissed > kToneGapWindows) {
            inSpan = false;
            MeasureSounding(recording, spanStart, spanEnd, &spans.back());
        }
    }
    if (inSpan) {
        MeasureSounding(recording, spanStart, spanEnd, &spans.back());
    }
    return spans;
}
