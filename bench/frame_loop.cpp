// How fast the real frame loop turns and what it costs: passes per second,
// the shortest and longest pass, and the processor time per second of play.
// Run it on a display (bench/frame_rate.sh starts Xvfb for it).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

// The process's processor time: getrusage, or on Windows GetProcessTimes.
#ifdef _WIN32
#include <windows.h>

namespace {

double ProcessorSeconds() {
    FILETIME created{}, ended{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto units = [](const FILETIME& time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(units(kernel) + units(user)) * 1e-7;  // 100 ns units
}

}  // namespace
#else
#include <sys/resource.h>

namespace {

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace
#endif

#include "game/game.h"
#include "platform/platform.h"

namespace {

constexpr int kSettlePasses = 30;     // passes left unmeasured while the window settles
constexpr int kMeasuredPasses = 300;  // five seconds at 60 Hz

double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
    if (!StartGame()) {
        std::fprintf(stderr, "frame loop: the platform did not start\n");
        return 1;
    }
    for (int i = 0; i < kSettlePasses && PumpMessages() == 0; ++i) {
        RunFramePass();
    }
    const double wallStart = WallSeconds();
    const double processorStart = ProcessorSeconds();
    double shortest = 1e9;
    double longest = 0.0;
    double previous = wallStart;
    int passes = 0;
    while (passes < kMeasuredPasses && PumpMessages() == 0) {
        RunFramePass();
        const double now = WallSeconds();
        shortest = std::min(shortest, now - previous);
        longest = std::max(longest, now - previous);
        previous = now;
        passes += 1;
    }
    const double wall = WallSeconds() - wallStart;
    const double processor = ProcessorSeconds() - processorStart;
    std::printf("frame loop: %d passes in %.3f s = %.2f passes per second; pass %.2f to %.2f ms; "
                "processor %.1f%% of one core\n",
                passes, wall, passes / wall, shortest * 1e3, longest * 1e3, 100.0 * processor / wall);
    PlatformEnd();
    return passes == kMeasuredPasses ? 0 : 1;
}
