// Two reference frame loops for the latency probe, drawn on the renderer the
// game picks on a display without direct rendering (SDL's software renderer
// over the window's own surface): not the game, only the shape of a loop.
//   paced    polls input, draws, sleeps to the next tick of a 60 Hz grid and
//            then presents;
//   at-once  waits for input, then draws and presents at once.
// Each frame copies a 640 x 480 background and, while the left button is
// held, a white marker over it. The window's class contains "solmeto", so
// the probe finds it as it finds the game's. Prints the renderer's name.
//
// Usage: latency_loops paced|at-once   (SIGTERM or closing the window ends it)
#include <SDL.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kWidthPx = 640;
constexpr int kHeightPx = 480;
constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kTicksPerSecond = 60;
constexpr unsigned long kTimerSlackNs = 1000;  // as the game: wake within microseconds
// The marker lies where the probe first looks for a change: where the
// game's resting blade is.
constexpr SDL_Rect kMarker{480, 96, 96, 96};
constexpr const char* kWindowClass = "solmeto-latency-loop";

struct Loop {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* background = nullptr;
    bool held = false;  // the left button is down
    bool quit = false;
};

uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

void SleepUntilNs(uint64_t deadlineNs) {
    const timespec until{static_cast<time_t>(deadlineNs / kNsPerSecond),
                         static_cast<long>(deadlineNs % kNsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// A dusk-coloured gradient with a faint grid, so that copying it costs what
// copying a painted background does.
SDL_Texture* MakeBackground(SDL_Renderer* renderer) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kWidthPx, kHeightPx, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < kHeightPx; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < kWidthPx; ++x) {
            const uint32_t grid = (x % 32 == 0 || y % 32 == 0) ? 24u : 0u;
            const uint32_t red = 40u + static_cast<uint32_t>(y) * 120u / kHeightPx + grid;
            const uint32_t green = 30u + static_cast<uint32_t>(x) * 60u / kWidthPx;
            const uint32_t blue = 90u + grid;
            row[x] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    return texture;
}

// The game's choice where the display offers no direct rendering: software
// drawing, handed to the window without an accelerated framebuffer.
bool OpenLoop(Loop* loop) {
    setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "latency loops: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    loop->window = SDL_CreateWindow("latency loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidthPx,
                                    kHeightPx, 0);
    if (loop->window != nullptr) {
        loop->renderer =
            SDL_CreateRenderer(loop->window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (loop->renderer != nullptr) {
        loop->background = MakeBackground(loop->renderer);
    }
    if (loop->background == nullptr) {
        std::fprintf(stderr, "latency loops: %s\n", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(loop->renderer, &info);
    std::printf("renderer %s\n", info.name != nullptr ? info.name : "?");
    std::fflush(stdout);
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
    return true;
}

void Handle(Loop* loop, const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        loop->quit = true;
    } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        loop->held = true;
    } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        loop->held = false;
    }
}

void PollEvents(Loop* loop) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        Handle(loop, event);
    }
}

void Draw(const Loop& loop) {
    SDL_RenderCopy(loop.renderer, loop.background, nullptr, nullptr);
    if (loop.held) {
        SDL_SetRenderDrawColor(loop.renderer, 255, 255, 255, 255);
        SDL_RenderFillRect(loop.renderer, &kMarker);
    }
}

// Input, drawing, the sleep to the tick, then the present. A pass later than
// half a step past its tick starts the grid again rather than catch up.
void RunPaced(Loop* loop) {
    uint64_t originNs = NowNs();
    uint64_t ticks = 0;
    while (!loop->quit) {
        PollEvents(loop);
        Draw(*loop);
        ticks += 1;
        uint64_t dueNs = originNs + ticks * kNsPerSecond / kTicksPerSecond;
        const uint64_t nowNs = NowNs();
        if (nowNs > dueNs + kNsPerSecond / kTicksPerSecond / 2) {
            originNs = nowNs;
            ticks = 0;
            dueNs = nowNs;
        }
        SleepUntilNs(dueNs);
        SDL_RenderPresent(loop->renderer);
    }
}

// Nothing until input comes; then the frame it asks for, shown at once.
void RunAtOnce(Loop* loop) {
    Draw(*loop);
    SDL_RenderPresent(loop->renderer);
    SDL_Event event;
    while (!loop->quit && SDL_WaitEvent(&event) != 0) {
        Handle(loop, event);
        PollEvents(loop);
        Draw(*loop);
        SDL_RenderPresent(loop->renderer);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool paced = argc == 2 && std::strcmp(argv[1], "paced") == 0;
    const bool atOnce = argc == 2 && std::strcmp(argv[1], "at-once") == 0;
    if (!paced && !atOnce) {
        std::fprintf(stderr, "usage: latency_loops paced|at-once\n");
        return 2;
    }
    Loop loop;
    if (!OpenLoop(&loop)) {
        return 1;
    }
    if (paced) {
        RunPaced(&loop);
    } else {
        RunAtOnce(&loop);
    }
    SDL_DestroyTexture(loop.background);
    SDL_DestroyRenderer(loop.renderer);
    SDL_DestroyWindow(loop.window);
    SDL_Quit();
    return 0;
}
