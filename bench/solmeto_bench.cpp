// The game's figures on the real SDL platform: what a frame costs in each
// scene against a bare frame that makes the same copies straight through
// SDL, heap allocations per frame, start-up time and peak memory, and how
// evenly the platform paces its presents. It prints figures and asserts
// nothing. Run it from the repository root on a display:
//
//   bash bench/run_bench.sh build
//
// Frame cost is the processor time of this thread for ClearScreen, the phase
// update and RenderScene, and for the bare frame its SDL calls; both end by
// flushing the renderer's queued commands, so the drawing itself is counted.
#include <SDL.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "game/game.h"
#include "game/state.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/simulated_display.h"

// --- Counting heap allocations ----------------------------------------------
//
// Every allocation in the process goes through these, from any thread; they
// count while counting is on and hand the work to the C library.

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<bool> countingAllocations{false};  // allocations are being counted
std::atomic<long> allocationCount{0};          // allocations counted so far

void CountAllocation() {
    if (countingAllocations.load(std::memory_order_relaxed)) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    CountAllocation();
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
    CountAllocation();
    *block = __libc_memalign(alignment, size);
    return *block == nullptr ? ENOMEM : 0;
}
void free(void* block) {
    __libc_free(block);
}
}

namespace {

constexpr int kWarmUpFrames = 60;        // fills the text cache, settles the window
constexpr int kRounds = 10;              // game and bare frames alternate in rounds
constexpr int kFramesPerRound = 60;      // frames of each kind per round
constexpr int kPacingFrames = 600;       // presents timed for the pacing figure
constexpr int kStartUpRuns = 5;          // start-ups timed in fresh processes
constexpr double kRatioGoal = 1.25;      // game / bare on every scene
constexpr int kSimulatedSteps = 60 * 60 * 10;  // ten simulated minutes per refresh rate
constexpr uint64_t kSimulatedWorkNs = 1200000;  // a pass's update and drawing there
constexpr double kPacingGoalMs = 1.0;    // 99th percentile of the present interval's error

uint64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
    return values[at];
}

SDL_Renderer* Renderer() {
    return static_cast<SDL_Renderer*>(BackBufferRenderer());
}

// --- Start-up, in a fresh process ---------------------------------------------

// The child: start the game, make one pass, and report when its frame was shown.
int RunStartUpChild(int reportFd) {
    if (!StartGame() || PumpMessages() != 0) {
        return 1;
    }
    RunFramePass();
    const uint64_t shown = MonotonicNs();
    if (write(reportFd, &shown, sizeof shown) != static_cast<ssize_t>(sizeof shown)) {
        return 1;
    }
    PlatformEnd();
    return 0;
}

// The floor, in a fresh process too: SDL's own start on this display (video,
// a window, a software renderer), one cleared frame shown, and nothing of
// the game: no lock, no sound, no face, no assets.
int RunBareStartUpChild(int reportFd) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the game draws here
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640, 480, 0);
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (renderer == nullptr) {
        return 1;
    }
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    const uint64_t shown = MonotonicNs();
    const bool reported = write(reportFd, &shown, sizeof shown) == static_cast<ssize_t>(sizeof shown);
    SDL_Quit();
    return reported ? 0 : 1;
}

// Runs this program again as CHILD_MODE kStartUpRuns times: the time from
// before the fork to the first frame shown, and the peak memory.
std::vector<double> TimeStartUps(const char* self, const char* childMode, long* peakKb) {
    std::vector<double> times;
    for (int run = 0; run < kStartUpRuns; ++run) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            std::perror("pipe");
            return {};
        }
        const uint64_t started = MonotonicNs();
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            char fd[16];
            std::snprintf(fd, sizeof fd, "%d", pipeFds[1]);
            execl(self, self, childMode, fd, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        uint64_t shown = 0;
        const bool reported = read(pipeFds[0], &shown, sizeof shown) == sizeof shown;
        close(pipeFds[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("start-up (%s): run %d failed (status %d)\n", childMode, run + 1, status);
            return {};
        }
        times.push_back(static_cast<double>(shown - started) * 1e-6);
        *peakKb = std::max(*peakKb, usage.ru_maxrss);
    }
    return times;
}

void MeasureStartUp(const char* self) {
    long peakKb = 0;
    long barePeakKb = 0;
    const std::vector<double> times = TimeStartUps(self, "--start-up-child", &peakKb);
    const std::vector<double> bare = TimeStartUps(self, "--bare-start-up-child", &barePeakKb);
    if (times.empty() || bare.empty()) {
        return;
    }
    const double median = Percentile(times, 0.5);
    const double floor = Percentile(bare, 0.5);
    std::printf("start-up to the first presented frame: median %.1f ms, slowest %.1f ms over %d runs;"
                " %.2f x the floor\n",
                median, *std::max_element(times.begin(), times.end()), kStartUpRuns, median / floor);
    std::printf("  floor, SDL alone to a first cleared frame: median %.1f ms\n", floor);
    std::printf("peak resident memory: %.1f MiB (SDL alone %.1f MiB)\n",
                static_cast<double>(peakKb) / 1024.0, static_cast<double>(barePeakKb) / 1024.0);
}

// --- Scenes ---------------------------------------------------------------

struct Scene {
    const char* name;
    GameState state;      // restored before every frame, so each frame draws the same
    int pointerX, pointerY;
};

std::vector<Scene> MakeScenes(const GameState& started) {
    std::vector<Scene> scenes;

    GameState title = started;
    title.phase = Title;
    title.difficulty = 2;
    scenes.push_back({"title, row 2 highlighted", title, 100, 380});

    GameState petal = started;
    petal.phase = Play;
    petal.difficulty = 2;
    petal.pressCounter = kButtonUpPressCounter;
    petal.petals[0] = PetalSlot{60.0f, 60.0f, 2.0f, 1.2f, 0, false, true, false};
    scenes.push_back({"play, a petal falling", petal, 620, 20});

    GameState halves = petal;
    halves.petals[0].y = 160.0f;
    halves.petals[0].cut = true;
    scenes.push_back({"play, a cut petal's halves", halves, 620, 20});

    GameState banner = started;
    banner.phase = Play;
    banner.difficulty = 2;
    banner.pressCounter = kButtonUpPressCounter;
    banner.currentPetal = 2;
    banner.petals[2] = PetalSlot{90.0f, 112.0f, 5.0f, -0.4f, 0, true, true, true};
    banner.gameOver = true;
    banner.bannerCountdown = 100;
    banner.bannerDrop = 80.0f;
    banner.bannerSpeed = 1.0f;
    scenes.push_back({"play, the banner falling", banner, 620, 20});

    GameState results = started;
    results.phase = Results;
    results.difficulty = 2;
    results.currentPetal = 5;
    results.resultsStage = 4;
    results.resultsClock = 300;
    for (int i = 0; i < 3; ++i) {
        results.petals[i].cut = true;
    }
    scenes.push_back({"results, stage 4", results, 620, 20});
    return scenes;
}

// Allocations of one frame: in the clear, update and drawing, and in the
// present and message pump after them.
struct FrameAllocations {
    long drawing = 0;
    long presenting = 0;
};

long TakeAllocations() {
    countingAllocations.store(false);
    const long count = allocationCount.exchange(0);
    countingAllocations.store(true);
    return count;
}

// One frame of the game; returns this thread's processor time for the clear,
// the update and the drawing.
uint64_t GameFrame(const Scene& scene, FrameAllocations* allocations = nullptr) {
    game = scene.state;
    if (allocations != nullptr) {
        TakeAllocations();
    }
    const uint64_t start = ThreadCpuNs();
    ClearScreen();
    RunPhaseUpdate();
    RenderScene();
    SDL_RenderFlush(Renderer());
    const uint64_t cost = ThreadCpuNs() - start;
    if (allocations != nullptr) {
        allocations->drawing += TakeAllocations();
    }
    PresentFrame();
    PumpMessages();
    if (allocations != nullptr) {
        allocations->presenting += TakeAllocations();
        countingAllocations.store(false);
    }
    return cost;
}

// The same steps straight through SDL.
uint64_t BareFrame(const std::vector<BackBufferStep>& steps) {
    SDL_Renderer* renderer = Renderer();
    const uint64_t start = ThreadCpuNs();
    for (const BackBufferStep& step : steps) {
        const SDL_FRect place{step.x, step.y, step.w, step.h};
        switch (step.kind) {
            case BackBufferStep::Clear:
                SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                SDL_RenderClear(renderer);
                break;
            case BackBufferStep::Copy: {
                SDL_Texture* texture = static_cast<SDL_Texture*>(step.texture);
                SDL_SetTextureBlendMode(texture, static_cast<SDL_BlendMode>(step.blendMode));
                SDL_RenderCopyExF(renderer, texture, nullptr, &place, step.degrees, nullptr,
                                  static_cast<SDL_RendererFlip>(step.flip));
                break;
            }
            case BackBufferStep::Fill:
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
                SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(step.colour >> 16),
                                       static_cast<Uint8>(step.colour >> 8),
                                       static_cast<Uint8>(step.colour), 255);
                SDL_RenderFillRectF(renderer, &place);
                break;
        }
    }
    SDL_RenderFlush(renderer);
    const uint64_t cost = ThreadCpuNs() - start;
    PresentFrame();
    PumpMessages();
    return cost;
}

void PointAt(int x, int y) {
    SDL_Window* window = SDL_RenderGetWindow(Renderer());
    if (window != nullptr) {
        SDL_WarpMouseInWindow(window, x, y);
    }
}

bool MeasureScenes() {
    const std::vector<Scene> scenes = MakeScenes(game);
    SetPacing(false);
    std::printf("\n%-28s %9s %9s %9s %9s %7s %s\n", "scene (us of processor)", "game p50",
                "game p99", "bare p50", "bare p99", "ratio",
                "allocations per frame: drawing + presenting");
    bool allMet = true;
    for (const Scene& scene : scenes) {
        PointAt(scene.pointerX, scene.pointerY);
        for (int i = 0; i < kWarmUpFrames; ++i) {
            GameFrame(scene);
        }
        std::vector<BackBufferStep> steps;
        steps.reserve(64);
        game = scene.state;
        RecordBackBufferSteps(&steps);
        ClearScreen();
        RunPhaseUpdate();
        RenderScene();
        RecordBackBufferSteps(nullptr);
        PresentFrame();
        PumpMessages();

        std::vector<double> gameCosts;
        std::vector<double> bareCosts;
        gameCosts.reserve(kRounds * kFramesPerRound);
        bareCosts.reserve(kRounds * kFramesPerRound);
        FrameAllocations allocations;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kFramesPerRound; ++i) {
                gameCosts.push_back(static_cast<double>(GameFrame(scene, &allocations)) * 1e-3);
            }
            for (int i = 0; i < kFramesPerRound; ++i) {
                bareCosts.push_back(static_cast<double>(BareFrame(steps)) * 1e-3);
            }
        }
        const double gameMedian = Percentile(gameCosts, 0.5);
        const double bareMedian = Percentile(bareCosts, 0.5);
        const double ratio = gameMedian / bareMedian;
        constexpr double kFrames = kRounds * kFramesPerRound;
        allMet = allMet && ratio <= kRatioGoal && allocations.drawing == 0;
        std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %7.3f %6.2f + %.2f   (%zu steps)\n",
                    scene.name, gameMedian, Percentile(gameCosts, 0.99), bareMedian,
                    Percentile(bareCosts, 0.99), ratio,
                    static_cast<double>(allocations.drawing) / kFrames,
                    static_cast<double>(allocations.presenting) / kFrames, steps.size());
    }
    std::printf("goals: ratio <= %.2f and no allocation in the game's frame on every scene: %s\n",
                kRatioGoal, allMet ? "met" : "missed");
    std::printf("(allocations while presenting are the reply buffers that libxcb mallocs for each"
                " X round trip, such as the XSync of SDL's X11 present)\n");
    SetPacing(true);
    return allMet;
}

// Prints the error of the intervals between these times against one step.
void PrintPacing(const char* what, const std::vector<uint64_t>& times, uint64_t period) {
    std::vector<double> errors;
    for (size_t i = 1; i < times.size(); ++i) {
        const double interval = static_cast<double>(times[i] - times[i - 1]);
        errors.push_back(std::abs(interval - static_cast<double>(period)) * 1e-6);
    }
    if (errors.empty()) {
        std::printf("pacing: no frames\n");
        return;
    }
    double sum = 0.0;
    for (double error : errors) {
        sum += error;
    }
    const double p99 = Percentile(errors, 0.99);
    std::printf("pacing of %s over %zu frames against a %.3f ms step: error mean %.3f ms, p99 %.3f"
                " ms, worst %.3f ms (goal p99 < %.1f ms: %s)\n",
                what, errors.size(), static_cast<double>(period) * 1e-6, sum / errors.size(), p99,
                *std::max_element(errors.begin(), errors.end()), kPacingGoalMs,
                p99 < kPacingGoalMs ? "met" : "missed");
}

// When each frame was handed to the display (what the player sees, where
// presenting does not wait) and when each pass was let go.
void MeasurePacing() {
    std::vector<uint64_t> handedOver;
    std::vector<uint64_t> letGo;
    handedOver.reserve(kPacingFrames + 1);
    letGo.reserve(kPacingFrames + 1);
    for (int i = 0; i <= kPacingFrames && PumpMessages() == 0; ++i) {
        RunFramePass();
        letGo.push_back(MonotonicNs());
        handedOver.push_back(LastPresentNs());
    }
    std::printf("\n");
    PrintPacing("the frames handed to the display", handedOver, RefreshPeriodNs());
    PrintPacing("the passes let go", letGo, RefreshPeriodNs());
    std::printf("budget B, how long before a blank a pass wakes where presents wait: %.2f ms\n",
                static_cast<double>(PacingBudgetNs()) * 1e-6);
}

// The pacing arithmetic on simulated displays of the common refresh rates,
// presenting waiting for the vertical blank, with late wake-ups now and then.
void MeasureSimulatedPacing() {
    std::printf("\nsimulated displays, %d steps each (ten minutes), presenting that waits:\n",
                kSimulatedSteps);
    std::printf("(step error: how far each step came from one 60 Hz step after the one before;"
                " slip: how far the last step fell behind the 60 Hz grid of the first;"
                " read to blank: from a pass's input read to the blank that showed its frame)\n");
    std::printf("%8s %12s %18s %18s %14s %20s\n", "refresh", "steps/s", "step error p99",
                "step error worst", "slip", "read to blank p99");
    for (double hz : {50.0, 60.0, 75.0, 120.0, 144.0, 165.0, 240.0}) {
        const SimulatedPacingRun run = SimulatePacing({hz, ReportedPeriodNs(hz), true},
                                                      kSimulatedSteps, {kSimulatedWorkNs}, 997, 0);
        const std::vector<double> errors = StepErrorsNs(run);
        const std::vector<double> delays = ReadToShownNs(run);
        std::printf("%6.0f Hz %12.4f %15.3f ms %15.3f ms %11.1f ms %17.3f ms\n", hz,
                    StepsPerSecond(run), Percentile(errors, 0.99) * 1e-6, errors.back() * 1e-6,
                    SlipNs(run) * 1e-6, Percentile(delays, 0.99) * 1e-6);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start-up-child") == 0) {
        return RunStartUpChild(std::atoi(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--bare-start-up-child") == 0) {
        return RunBareStartUpChild(std::atoi(argv[2]));
    }
    MeasureStartUp("/proc/self/exe");
    MeasureSimulatedPacing();
    if (!StartGame()) {
        std::fprintf(stderr, "bench: the platform did not start\n");
        return 1;
    }
    std::printf("renderer: %s\n", [] {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(Renderer(), &info);
        return info.name != nullptr ? info.name : "?";
    }());
    MeasureScenes();
    MeasurePacing();
    PlatformEnd();
    return 0;
}
